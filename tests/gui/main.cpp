#include <cstdlib>

#include <QGuiApplication>
#include <gtest/gtest.h>

// Screenshots are taken on the test display (VARROW_XVFB_DISPLAY) through
// Qt's own X connection; without a display the tests skip.
int main(int argc, char** argv) {
    const char* display = std::getenv("VARROW_XVFB_DISPLAY");
    if (display && *display) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
