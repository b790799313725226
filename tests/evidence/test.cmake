add_dependencies(${VARROW_TEST_TARGET} varrow-tool)
