#include "fixtures/WidgetTestSupport.h"

// The window runs on the test display; without one the test skips.
int main(int argc, char** argv) {
    return testsupport::RunDisplayTests(argc, argv);
}
