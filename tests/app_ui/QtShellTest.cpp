/*
 * Drives the real Qt message box and folder dialog without a user. The shell calls block until
 * their dialog closes, so each test first plants a timer with WhenModal, then makes the call; the
 * timer fires inside the dialog's own event loop, reads what is shown and closes it. The call then
 * returns the answer to compare.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "fixtures/WidgetTestSupport.h"
#include "platform/widgets/QtShell.h"

namespace {

// Runs `act` on the modal window once it is shown.
void WhenModal(std::function<void(QWidget*)> act) {
    // The timer has no parent and repeats every 10 ms until a modal window is up. It is stopped
    // before `act` so that it cannot fire again if `act` runs events, and deleted later because
    // this very slot, with its copy of `act`, belongs to its connection.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(10);
}

}  // namespace

TEST(QtShell, MessageBoxShowsTextAndReportsTheButtonPressed) {
    testsupport::EnsureApplication();
    QApplication::setApplicationName("Varrow");
    struct Case {
        MessageButtons buttons;
        QMessageBox::StandardButton press;  // NoButton: closed with Escape
        MessageAnswer expected;
    };
    const std::vector<Case> cases = {
        {MessageButtons::kOk, QMessageBox::Ok, MessageAnswer::kOk},
        {MessageButtons::kOkCancel, QMessageBox::Cancel, MessageAnswer::kCancel},
        {MessageButtons::kOkCancel, QMessageBox::Ok, MessageAnswer::kOk},
        {MessageButtons::kYesNo, QMessageBox::No, MessageAnswer::kNo},
        {MessageButtons::kYesNoCancel, QMessageBox::Yes, MessageAnswer::kYes},
        {MessageButtons::kOkCancel, QMessageBox::NoButton, MessageAnswer::kCancel},
    };
    QtShell shell;
    for (const auto& c : cases) {
        QString text, title;
        // Capturing locals by reference works because MessageBox returns only after the box has
        // closed, within the same loop pass.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            if (c.press == QMessageBox::NoButton)
                box->reject();
            else
                box->button(c.press)->click();
        });
        // The empty title makes the box fall back to the application name set above.
        EXPECT_EQ(shell.MessageBox("Restart?", "", c.buttons, MessageIcon::kQuestion), c.expected);
        EXPECT_EQ(text, "Restart?");
        EXPECT_EQ(title, "Varrow");
    }
}

TEST(QtShell, CancelledFolderDialogChoosesNothing) {
    testsupport::EnsureApplication();
    QtShell shell;
    QString title;
    WhenModal([&](QWidget* modal) {
        title = modal->windowTitle();
        modal->close();
    });
    EXPECT_EQ(shell.BrowseFolder("Pick a folder", "/"), std::nullopt);
    EXPECT_EQ(title, "Pick a folder");
}
