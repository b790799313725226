#include "fixtures/WidgetTestSupport.h"

// Screenshots are taken on the test display through Qt's own X connection;
// without a display the tests skip.
int main(int argc, char** argv) {
    return testsupport::RunDisplayTests(argc, argv);
}
