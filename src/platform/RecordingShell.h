#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/Shell.h"

// A Shell for tests: records every call and answers from scripted queues.
// With nothing queued, message boxes answer their first button (OK or Yes)
// and dialogs are cancelled.
class RecordingShell : public Shell {
  public:
    enum class Kind { kMessage, kBrowseFolder, kOpenFile, kSaveFile, kShellOpen };
    struct Call {
        Kind kind;
        QString text;     // message text, dialog title or opened target
        QString caption;  // message caption, dialog start path
        MessageButtons buttons = MessageButtons::kOk;
    };

    MessageAnswer MessageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override;
    std::optional<QString> BrowseFolder(const QString& title, const QString& start) override;
    std::optional<QString> OpenFileName(const QString& title, const QString& start,
                                        const QString& filter) override;
    std::optional<QString> SaveFileName(const QString& title, const QString& start,
                                        const QString& filter) override;
    bool ShellOpen(const QString& target) override;

    void QueueAnswer(MessageAnswer answer);
    // Answers of folder and file dialogs in order; nullopt cancels.
    void QueuePath(std::optional<QString> path);
    void SetShellOpenResult(bool ok);

    std::vector<Call> Calls() const;
    // The texts of the message boxes shown, in order.
    std::vector<QString> Messages() const;
    void Clear();

  private:
    std::optional<QString> NextPath(Kind kind, const QString& title, const QString& start);

    mutable std::mutex mutex_;  // guards everything below
    std::vector<Call> calls_;
    std::deque<MessageAnswer> answers_;
    std::deque<QString> paths_;  // a null string cancels
    bool shell_open_result_ = true;
};
