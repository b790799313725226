/*
 * Hands the run to the shared test runner and returns its result.
 */
#include "fixtures/WidgetTestSupport.h"

int main(int argc, char** argv) { return testsupport::RunBrowserTests(argc, argv); }
