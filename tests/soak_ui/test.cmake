# The address-sanitizer build keeps unloaded system libraries in place for the
# leak check, as for the window tests (tests/gui/KeepLoaded.c).
if(VARROW_SANITIZE MATCHES "address")
  if(NOT TARGET varrow_keep_loaded)
    add_library(varrow_keep_loaded SHARED ${CMAKE_CURRENT_LIST_DIR}/../gui/KeepLoaded.c)
    target_compile_options(varrow_keep_loaded PRIVATE -fno-sanitize=all)
    target_link_options(varrow_keep_loaded PRIVATE -fno-sanitize=all)
  endif()
  add_dependencies(${VARROW_TEST_TARGET} varrow_keep_loaded)
  set_property(TEST ${VARROW_TEST_TARGET} APPEND PROPERTY ENVIRONMENT
    "LD_PRELOAD=$<TARGET_FILE:varrow_keep_loaded>")
endif()

# The long run (VARROW_SOAK_SECONDS=600) needs more than the default time-out.
if(VARROW_SANITIZE)
  set_tests_properties(${VARROW_TEST_TARGET} PROPERTIES TIMEOUT 3600)
else()
  set_tests_properties(${VARROW_TEST_TARGET} PROPERTIES TIMEOUT 1200)
endif()
