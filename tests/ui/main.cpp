#include <QApplication>
#include <gtest/gtest.h>

#include "platform/BrowserEnvironment.h"

// The map panel's browser takes its flags before the application exists; the
// tests run offline (every request goes to a proxy that is not there).
int main(int argc, char** argv) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--proxy-server=http://127.0.0.1:9");
    PrepareBrowserEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
