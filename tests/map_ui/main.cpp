#include <gtest/gtest.h>
#include <QApplication>

#include "platform/BrowserEnvironment.h"

// The embedded browser takes its start-up flags before the application
// exists. The tests run as if offline: every request goes to a proxy that is
// not there, so the pages must work without their map services.
int main(int argc, char** argv) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--proxy-server=http://127.0.0.1:9");
    PrepareBrowserEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
