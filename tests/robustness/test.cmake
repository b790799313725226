# The damaged copies run varrow-tool, which must be built first.
add_dependencies(${VARROW_TEST_TARGET} varrow-tool)
