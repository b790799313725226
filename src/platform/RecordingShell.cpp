/*
 * Logs each request and answers it from what the test has scripted. Message boxes take from one
 * queue; the three path dialogs share another through NextPath, whatever their kind, so paths must
 * be queued in the order the dialogs will open. One mutex covers log, queues and the ShellOpen
 * result, so one thread can script or inspect while another makes calls.
 */
#include "platform/RecordingShell.h"

namespace {

MessageAnswer FirstButton(MessageButtons buttons) {
    bool yes = buttons == MessageButtons::kYesNo || buttons == MessageButtons::kYesNoCancel;
    return yes ? MessageAnswer::kYes : MessageAnswer::kOk;
}

}  // namespace

MessageAnswer RecordingShell::MessageBox(const QString& text, const QString& caption,
                                         MessageButtons buttons, MessageIcon) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Kind::kMessage, text, caption, buttons});
    if (answers_.empty()) return FirstButton(buttons);
    // The queued answer is not matched against the buttons: a queued kNo is returned even to a box
    // that offers only OK.
    MessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::optional<QString> RecordingShell::NextPath(Kind kind, const QString& title,
                                                const QString& start) {
    std::lock_guard lock(mutex_);
    calls_.push_back({kind, title, start});
    if (paths_.empty()) return std::nullopt;
    QString path = paths_.front();
    paths_.pop_front();
    // A scripted cancel uses up its entry, unlike an empty queue. With nullopt and then "/a"
    // queued, the first dialog is cancelled and the second returns "/a".
    if (path.isNull()) return std::nullopt;
    return path;
}

std::optional<QString> RecordingShell::BrowseFolder(const QString& title, const QString& start) {
    return NextPath(Kind::kBrowseFolder, title, start);
}

std::optional<QString> RecordingShell::OpenFileName(const QString& title, const QString& start,
                                                    const QString&) {
    return NextPath(Kind::kOpenFile, title, start);
}

std::optional<QString> RecordingShell::SaveFileName(const QString& title, const QString& start,
                                                    const QString&) {
    return NextPath(Kind::kSaveFile, title, start);
}

bool RecordingShell::ShellOpen(const QString& target) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Kind::kShellOpen, target, {}});
    return shell_open_result_;
}

void RecordingShell::QueueAnswer(MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void RecordingShell::QueuePath(std::optional<QString> path) {
    std::lock_guard lock(mutex_);
    // nullopt is stored as a null string. An empty but non-null path is therefore not a cancel and
    // comes back as the chosen path.
    paths_.push_back(path.value_or(QString()));
}

void RecordingShell::SetShellOpenResult(bool ok) {
    std::lock_guard lock(mutex_);
    shell_open_result_ = ok;
}

std::vector<RecordingShell::Call> RecordingShell::Calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so later calls do not alter what the caller holds.
    return calls_;
}

std::vector<QString> RecordingShell::Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<QString> texts;
    for (const Call& c : calls_)
        if (c.kind == Kind::kMessage) texts.push_back(c.text);
    return texts;
}

// Forgets only the log; queued answers, queued paths and the ShellOpen result stay in force.
void RecordingShell::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}
