#include <cstdlib>

#include "fixtures/WidgetTestSupport.h"

// The window runs on the test display (VARROW_XVFB_DISPLAY); without one the
// test skips.
int main(int argc, char** argv) {
    const char* display = std::getenv("VARROW_XVFB_DISPLAY");
    if (display && *display) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return testsupport::RunBrowserTests(argc, argv);
}
