#include <cstdlib>

#include <gtest/gtest.h>
#include <QApplication>

#include "platform/BrowserEnvironment.h"

// Screenshots are taken on the test display (VARROW_XVFB_DISPLAY) through
// Qt's own X connection; without a display the tests skip. The map panel's
// browser takes its flags before the application exists, and runs offline
// (every request goes to a proxy that is not there).
int main(int argc, char** argv) {
    const char* display = std::getenv("VARROW_XVFB_DISPLAY");
    if (display && *display) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--proxy-server=http://127.0.0.1:9");
    PrepareBrowserEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
