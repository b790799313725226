#pragma once

#include <optional>

#include <QString>

enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class MessageAnswer { kOk, kCancel, kYes, kNo };

// Message boxes, folder and file dialogs and opening things with the
// desktop's handler. The player installs the Qt one; tests install one that
// records what was asked and answers as scripted.
class Shell {
  public:
    virtual ~Shell() = default;

    // Shows a modal message box and returns the button pressed. An empty
    // caption shows the program's name.
    virtual MessageAnswer MessageBox(const QString& text, const QString& caption = {},
                                     MessageButtons buttons = MessageButtons::kOk,
                                     MessageIcon icon = MessageIcon::kNone) = 0;
    // The chosen folder, or nullopt when the user cancels.
    virtual std::optional<QString> BrowseFolder(const QString& title, const QString& start) = 0;
    // The chosen file, or nullopt. The filter has Qt's form, e.g.
    // "Recordings (*.kvr *.avi)".
    virtual std::optional<QString> OpenFileName(const QString& title, const QString& start,
                                                const QString& filter) = 0;
    virtual std::optional<QString> SaveFileName(const QString& title, const QString& start,
                                                const QString& filter) = 0;
    // Opens a file, folder or URL with the desktop's handler; false on failure.
    virtual bool ShellOpen(const QString& target) = 0;
};

// For programs without a display: messages go to standard error, questions
// are declined (Cancel or No) and dialogs cancelled.
class ConsoleShell : public Shell {
  public:
    MessageAnswer MessageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override;
    std::optional<QString> BrowseFolder(const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> OpenFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> SaveFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    bool ShellOpen(const QString&) override { return false; }
};

// The answer of a box that is declined: its only button, Cancel or No.
MessageAnswer DeclineAnswer(MessageButtons buttons);
