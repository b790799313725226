/*
 * Copies files behind a modal dialog and lets the user settle name clashes. Refresh messages and a
 * timer both lead to RefreshStatus, which reads the state of copy_ and, once the worker has ended,
 * swaps Cancel for Ok. Questions works in the other direction: the copy thread waits while the
 * dialog's thread shows a message box, and a shared Answer carries the reply back. Prepare has to
 * come before the dialog is shown, because the first showEvent starts the copy; RunBackupCommand
 * follows that order.
 */
#include "catalogue/widgets/CSearchFileCopy.h"

#include "catalogue/RecordingCatalogue.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/widgets/DialogTexts.h"
#include "platform/Shell.h"
#include "platform/WindowMessages.h"

namespace {

// How long closeEvent pauses before it refuses to close during a copy.
constexpr int kCloseBoxPauseMs = 100;
// How often the progress bar follows the bytes of a large file.
constexpr int kProgressIntervalMs = 200;
// How often a copy thread waiting for an answer looks whether it was cancelled.
constexpr auto kAnswerPoll = std::chrono::milliseconds(50);

}  // namespace

// Asks on the dialog's thread, through the shell, while the copy thread
// waits; the copy thread gives up waiting when the backup is cancelled.
class CSearchFileCopy::Questions : public BackupQuestions {
  public:
    Questions(CSearchFileCopy* dialog, Shell* shell) : dialog_(dialog), shell_(shell) {}

    // Runs on the copy thread. Without a shell nobody can be asked, so the existing file is kept.
    ReplaceAnswer AskReplace(const std::string& target, const std::atomic<bool>& running) override {
        if (!shell_) return ReplaceAnswer::kKeep;
        // Shared ownership is needed because this method can return on a cancel while the question
        // is still queued or on screen; the late reply then still has a valid place to go.
        auto answer = std::make_shared<Answer>();
        QPointer<CSearchFileCopy> dialog(dialog_);
        Shell* shell = shell_;
        const QString text =
            QString::fromStdString(target) +
            "\nA different file of this name is already in the backup folder. Replace it?";
        // The message box belongs on the dialog's thread. The call is queued rather than blocking,
        // so the copy thread can go on checking for a cancel while the box is open.
        QMetaObject::invokeMethod(
            dialog_,
            [dialog, shell, text, answer] {
                // Stays in force when the dialog is gone or the box ends with anything but Yes or
                // No.
                ReplaceAnswer value = ReplaceAnswer::kCancel;
                if (dialog) {
                    switch (shell->MessageBox(text, QStringLiteral("Back up"),
                                              MessageButtons::kYesNoCancel,
                                              MessageIcon::kQuestion)) {
                        case MessageAnswer::kYes:
                            value = ReplaceAnswer::kReplace;
                            break;
                        case MessageAnswer::kNo:
                            value = ReplaceAnswer::kKeep;
                            break;
                        default:
                            break;
                    }
                }
                // Locked only after the box has closed. Holding the mutex while it is open would
                // keep the waiting thread from waking to check running.
                std::lock_guard lock(answer->mutex);
                answer->value = value;
                answer->ready.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(answer->mutex);
        // The loop covers early wake-ups and timeouts. wait_for releases the mutex while it waits,
        // and a cancel is noticed within about 50 ms.
        while (!answer->value) {
            if (!running.load()) return ReplaceAnswer::kCancel;
            answer->ready.wait_for(lock, kAnswerPoll);
        }
        return *answer->value;
    }

  private:
    struct Answer {
        std::mutex mutex;  // guards value
        std::condition_variable ready;
        std::optional<ReplaceAnswer> value;
    };

    CSearchFileCopy* dialog_;
    Shell* shell_;
};

CSearchFileCopy::CSearchFileCopy(QWidget* parent, const Language* language, BackupFiles& files,
                                 Shell* shell)
    : QDialog(parent), questions_(std::make_unique<Questions>(this, shell)), language_(language) {
    setWindowTitle(QStringLiteral("Back up"));
    // Refreshes posted by the copy thread may still be queued when the dialog is gone.
    QPointer<CSearchFileCopy> self(this);
    refresh_target_ = std::make_unique<QtMessageTarget>(this, [self](uint32_t msg, WParam, LParam) {
        if (self && msg == winmsg::kBackupRefresh) self->RefreshStatus();
        return MessageResult{0};
    });
    // The copy holds a raw pointer to the refresh target, so the target is made first and
    // destroyed later.
    copy_ = std::make_unique<BackupCopy>(refresh_target_.get(), files);
    status_ = new QLabel(this);
    SetControlId(status_, kStatusLine);
    status_->setMinimumWidth(360);
    summary_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    // The bar counts thousandths, because byte totals may not fit the int that QProgressBar takes.
    progress_->setRange(0, 1000);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel_, kCancelButton);
    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    SetControlId(ok_, kOkButton);
    for (QPushButton* button : {cancel_, ok_}) {
        // Otherwise QDialog could make one of these buttons the one that Enter presses.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(summary_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(kProgressIntervalMs);
    connect(progress_timer_, &QTimer::timeout, this, &CSearchFileCopy::RefreshStatus);
    connect(cancel_, &QPushButton::clicked, this, &CSearchFileCopy::CancelCopy);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

CSearchFileCopy::~CSearchFileCopy() {
    // Cancelling first lets a copy thread that waits for an answer give up. The copy then goes
    // before the refresh target and the questions, both of which it uses through plain pointers.
    copy_->Cancel();
    copy_.reset();
    refresh_target_.reset();
}

void CSearchFileCopy::Prepare(std::vector<std::string> files, std::string destination,
                              std::string source_root) {
    copy_->Prepare(std::move(files), std::move(destination), std::move(source_root),
                   questions_.get());
}

void CSearchFileCopy::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another showEvent; the flag keeps the copy from
    // starting twice.
    if (started_) return;
    started_ = true;
    if (language_) ApplyDialogTexts(this, kDialogId, *language_);
    cancel_->show();
    ok_->hide();
    // Start comes before RefreshStatus, which takes an inactive worker for a finished copy and
    // would show Ok at once.
    copy_->Start();
    progress_timer_->start();
    RefreshStatus();
}

void CSearchFileCopy::RefreshStatus() {
    status_->setText(QString::fromStdString(copy_->StatusText()));
    const uint64_t total = copy_->BytesTotal();
    // With 50 of 200 bytes done this gives 250, a quarter of the range. An empty total shows 0
    // instead of dividing by zero.
    progress_->setValue(total ? static_cast<int>(copy_->BytesDone() * 1000 / total) : 0);
    // The rest runs only after the worker has ended. A refresh that was still queued may run it
    // again, which just sets the same state once more.
    if (copy_->WorkerActive()) return;
    progress_timer_->stop();
    summary_->setText(QString::fromStdString(copy_->SummaryText()));
    // A copy without success leaves the bar where it stopped.
    progress_->setValue(copy_->Success() ? 1000 : progress_->value());
    cancel_->hide();
    ok_->show();
}

void CSearchFileCopy::CancelCopy() {
    copy_->Cancel();
    // Closes through accept(), since reject() is overridden to do nothing.
    accept();
}

void CSearchFileCopy::reject() {
    // Esc and the close box: the dialog closes only once the copy has ended.
}

void CSearchFileCopy::closeEvent(QCloseEvent* event) {
    if (copy_->IsRunning()) {
        QThread::msleep(kCloseBoxPauseMs);
        event->ignore();
        return;
    }
    event->accept();
    // Calls done() directly because the base closeEvent would go through the empty reject(). The
    // result is Accepted only for a successful copy.
    QDialog::done(copy_->Success() ? Accepted : Rejected);
}

void CSearchFileCopy::keyPressEvent(QKeyEvent* event) {
    // Swallowed here, these keys neither press a button nor reach QDialog's own handling of Enter
    // and Escape.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

bool RunBackupCommand(QWidget* parent, Shell& shell, const Language* language,
                      const std::vector<std::string>& paths, const std::string& source_root) {
    if (paths.empty()) {
        const QString text = language ? language->GetText(QStringLiteral("IDS_TIPS_NoBackupFile"))
                                      : QStringLiteral("No file to back up");
        shell.MessageBox(text);
        return false;
    }
    const auto folder = shell.BrowseFolder(QStringLiteral("select back up path"), QString());
    // No value means the user dismissed the folder choice, so no message follows; an empty path
    // below gets one.
    if (!folder) return false;
    // A choice with no file-system path is refused, as the open-folder button does.
    if (folder->isEmpty()) {
        shell.MessageBox(QString::fromLatin1(kPathEmptyText));
        return false;
    }
    CSearchFileCopy dialog(parent, language, SystemBackupFiles(), &shell);
    dialog.Prepare(paths, folder->toStdString(), source_root);
    // exec() blocks until the dialog closes. The true below says that the dialog ran, whether the
    // copy succeeded, failed or was cancelled.
    dialog.exec();
    return true;
}
