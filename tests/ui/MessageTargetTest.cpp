#include <memory>

#include <gtest/gtest.h>
#include <QApplication>

#include "UiTestSupport.h"
#include "platform/MessageTarget.h"

namespace {

// A window that is destroyed with messages still queued for it must not see them.
TEST(QtMessageTarget, MessagesQueuedForAGoneTargetAreDropped) {
    EnsureApp();
    QObject window;
    int handled = 0;
    auto target = std::make_unique<QtMessageTarget>(&window, [&](uint32_t, WParam, LParam) {
        ++handled;
        return MessageResult(0);
    });
    target->Post(WM_USER + 1);
    QApplication::processEvents();
    EXPECT_EQ(handled, 1);
    target->Post(WM_USER + 2);
    target.reset();
    QApplication::processEvents();
    EXPECT_EQ(handled, 1);
}

}  // namespace
