#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <gtest/gtest.h>
#include <QApplication>

#include <unistd.h>

// The embedded browser needs its start-up flags before the application exists:
// no sandbox only when running as root (Chromium refuses otherwise), and no
// background networking, so that a machine without network does not stall.
int main(int argc, char** argv) {
    QByteArray flags =
        "--disable-background-networking --disable-component-update "
        "--disable-sync --disable-default-apps --no-first-run "
        "--proxy-server=http://127.0.0.1:9";
    if (geteuid() == 0) flags += " --no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
