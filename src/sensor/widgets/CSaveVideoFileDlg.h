#pragma once

#include <array>
#include <string>
#include <vector>

#include <QDialog>

#include "sensor/SaveChoice.h"

class Language;
class QCheckBox;
class Shell;
class QLineEdit;

// Save dialog of a clip: the folder, twelve channel boxes, "Remember my
// choice", the box for the evidence files beside the clips (track sidecars,
// export record, SHA256SUMS; on unless the stored choice left them out) and
// a read-only file-name field rebuilt from the ticked channels. Confirming
// without a ticked channel shows "Please select the channel(s)" and keeps
// the dialog open.
class CSaveVideoFileDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kDialogId = 242;

    // name_start + NN + name_end is the file name of channel NN.
    CSaveVideoFileDlg(Shell& shell, const QString& folder, const std::string& name_start,
                      const std::string& name_end, int save_param, QWidget* parent = nullptr,
                      const Language* language = nullptr);

    SaveChoice Choice() const;
    int SaveParam() const { return Choice().Encode(); }
    QString Folder() const;
    QString NameField() const;
    // Full paths, one per ticked channel, in channel order.
    std::vector<QString> FilePaths() const;

    QCheckBox* ChannelBox(int channel) const { return channels_[channel - 1]; }
    QCheckBox* RememberBox() const { return remember_; }
    QCheckBox* SidecarsBox() const { return sidecars_; }

    void accept() override;

  private:
    void RebuildNameField();
    void BrowseFolder();

    std::string name_start_;
    std::string name_end_;
    std::array<QCheckBox*, SaveChoice::kChannels> channels_{};
    QCheckBox* remember_ = nullptr;
    QCheckBox* selected_window_ = nullptr;
    QCheckBox* sidecars_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* name_field_ = nullptr;
    Shell& shell_;
};
