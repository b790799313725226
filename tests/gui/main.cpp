#include <cstdlib>

#include "fixtures/WidgetTestSupport.h"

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
    return testsupport::RunBrowserTests(argc, argv);
}
