#pragma once

#include "platform/Shell.h"

class QWidget;

// The Shell of the player: Qt message boxes and file dialogs, parented to the
// active window, and QDesktopServices for opening files and folders.
class QtShell : public Shell {
  public:
    MessageAnswer MessageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override;
    std::optional<QString> BrowseFolder(const QString& title, const QString& start) override;
    std::optional<QString> OpenFileName(const QString& title, const QString& start,
                                        const QString& filter) override;
    std::optional<QString> SaveFileName(const QString& title, const QString& start,
                                        const QString& filter) override;
    bool ShellOpen(const QString& target) override;
};
