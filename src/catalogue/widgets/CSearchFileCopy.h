#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "catalogue/BackupCopy.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class Language;
class Shell;

// The backup dialog: copies the listed recordings into a folder on its copy
// thread, shows which file is being copied, and ends with a success or error
// line, what became of the files, and an Ok button. Cancel stops the copy
// after the current chunk. With a shell, a different file already in the
// backup under a recording's name is replaced only when the user says so.
class CSearchFileCopy : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 247;
    static constexpr int kStatusLine = 1121;
    static constexpr int kCancelButton = 1122;
    static constexpr int kOkButton = 1123;

    explicit CSearchFileCopy(QWidget* parent = nullptr, const Language* language = nullptr,
                             BackupFiles& files = SystemBackupFiles(), Shell* shell = nullptr);
    ~CSearchFileCopy() override;

    // `source_root`: the scanned folder, whose layout the backup keeps.
    void Prepare(std::vector<std::string> files, std::string destination,
                 std::string source_root = {});

    const BackupCopy& Copy() const { return *copy_; }
    QLabel* StatusLine() const { return status_; }
    QLabel* SummaryLine() const { return summary_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* OkButton() const { return ok_; }
    QProgressBar* Progress() const { return progress_; }

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class Questions;

    void RefreshStatus();
    void CancelCopy();

    std::unique_ptr<MessageTarget> refresh_target_;
    std::unique_ptr<Questions> questions_;
    std::unique_ptr<BackupCopy> copy_;
    const Language* language_;
    bool started_ = false;
    QLabel* status_;
    QLabel* summary_;
    QProgressBar* progress_;
    QTimer* progress_timer_;
    QPushButton* cancel_;
    QPushButton* ok_;
};

// The main window's backup command: with nothing listed shows
// IDS_TIPS_NoBackupFile; otherwise asks for a folder ("select back up path")
// and runs the dialog on the listed paths, which keep their places below the
// scanned folder `source_root`. Returns true when a copy ran.
bool RunBackupCommand(QWidget* parent, Shell& shell, const Language* language,
                      const std::vector<std::string>& paths, const std::string& source_root = {});
