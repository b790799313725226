/*
 * Implements the Shell with Qt's own dialogs. MessageBox translates buttons and icon into Qt's
 * values and the pressed button back again, while the path dialogs pass their result through
 * Chosen. Each dialog takes the active window as parent and blocks its caller until it is closed,
 * so these calls belong on the GUI thread.
 */
#include "platform/widgets/QtShell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

QMessageBox::StandardButtons ToQt(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::kOk:
            return QMessageBox::Ok;
        case MessageButtons::kOkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::kYesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::kYesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kNone:
            return QMessageBox::NoIcon;
        case MessageIcon::kInformation:
            return QMessageBox::Information;
        case MessageIcon::kWarning:
            return QMessageBox::Warning;
        case MessageIcon::kError:
            return QMessageBox::Critical;
        case MessageIcon::kQuestion:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The buttons matter only for a result that is none of the four cases: it becomes kNo for a kYesNo
// box and kCancel for a kYesNoCancel box.
MessageAnswer FromQt(int button, MessageButtons buttons) {
    switch (button) {
        case QMessageBox::Ok:
            return MessageAnswer::kOk;
        case QMessageBox::Yes:
            return MessageAnswer::kYes;
        case QMessageBox::No:
            return MessageAnswer::kNo;
        case QMessageBox::Cancel:
            return MessageAnswer::kCancel;
    }
    return DeclineAnswer(buttons);  // closed with Escape or the title bar
}

// Qt's file dialogs report a cancel as a null string, which also counts as empty, so the Shell's
// callers see nullopt instead.
std::optional<QString> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

MessageAnswer QtShell::MessageBox(const QString& text, const QString& caption,
                                  MessageButtons buttons, MessageIcon icon) {
    QString title = caption.isEmpty() ? QApplication::applicationName() : caption;
    QMessageBox box(ToQt(icon), title, text, ToQt(buttons), QApplication::activeWindow());
    // exec runs a nested event loop, so timers, signals and posted events are still handled before
    // the answer returns; callers must expect state to have changed.
    return FromQt(box.exec(), buttons);
}

std::optional<QString> QtShell::BrowseFolder(const QString& title, const QString& start) {
    return Chosen(QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start));
}

std::optional<QString> QtShell::OpenFileName(const QString& title, const QString& start,
                                             const QString& filter) {
    return Chosen(QFileDialog::getOpenFileName(QApplication::activeWindow(), title, start, filter));
}

std::optional<QString> QtShell::SaveFileName(const QString& title, const QString& start,
                                             const QString& filter) {
    // With default options the dialog itself asks before accepting an existing file, so a returned
    // path may name a file the user agreed to replace.
    return Chosen(QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, filter));
}

bool QtShell::ShellOpen(const QString& target) {
    // AssumeLocalFile turns a relative name without a scheme, such as "notes.txt", into a file URL
    // even if no such file exists, instead of a web address. Text with a scheme stays the URL it
    // is.
    QUrl url = QUrl::fromUserInput(target, QString(), QUrl::AssumeLocalFile);
    return QDesktopServices::openUrl(url);
}
