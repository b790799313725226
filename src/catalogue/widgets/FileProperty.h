#pragma once

#include <QDialog>

#include "catalogue/FileProperties.h"

class QGroupBox;
class QLabel;
class QMenu;
class Language;

// Controls the two property dialogs share.
namespace property_controls {
constexpr int kFileType = 1066;
constexpr int kSize = 1068;
constexpr int kDuration = 1070;
constexpr int kBitRate = 1072;
constexpr int kPath = 1074;
}  // namespace property_controls

// The properties of a whole recording, up to eight channels, as the list
// rows hold them.
class FileProperty : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 235;

    explicit FileProperty(QWidget* parent = nullptr, const Language* language = nullptr);

    // Takes the values of a list row; any other extension keeps the values held.
    bool FillFromRow(const RecordingListModel& list, int row);
    void SetValues(const FilePropertyValues& values);
    const FilePropertyValues& Values() const { return values_; }

    // The text a value control shows (by control id), for tests.
    QString ControlText(int id) const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowValues();

    const Language* language_;
    FilePropertyValues values_;
};

// The properties of the one channel a video window shows.
class SingleProperty : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 270;
    static constexpr int kResolution = 1078;
    static constexpr int kChannelBitRate = 1080;
    static constexpr int kFrameRate = 1082;

    explicit SingleProperty(QWidget* parent = nullptr, const Language* language = nullptr);

    void SetValues(const SinglePropertyValues& values);
    const SinglePropertyValues& Values() const { return values_; }
    QString ControlText(int id) const;
    QString GroupCaption() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowValues();

    const Language* language_;
    SinglePropertyValues values_;
    QGroupBox* group_;
};

// Control ids of channel k's resolution, bit rate and frame rate in FileProperty.
int FilePropertyResolutionId(int channel);
int FilePropertyBitRateId(int channel);
int FilePropertyFrameRateId(int channel);

// Fills the list's context menu for the interface language; its one action
// is "Property". Returns that action.
class QAction* BuildListMenu(QMenu* menu, const QString& language_name);
