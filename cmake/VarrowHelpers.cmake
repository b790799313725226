# Shared warning flags for every target of the project.
function(varrow_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# Makes moc run again when the source list of a globbed target changes: the
# Ninja autogen step otherwise only notices changes to files it already knew,
# and a Q_OBJECT header that arrives later is never compiled by moc.
function(varrow_autogen_follows_sources target)
  string(SHA1 hash "${ARGN}")
  if(NOT hash STREQUAL "${VARROW_AUTOGEN_SOURCES_${target}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    set(VARROW_AUTOGEN_SOURCES_${target} ${hash} CACHE INTERNAL "")
  endif()
endfunction()

# varrow_add_test(NAME SOURCES... [UI] [LABELS l...] [TIMEOUT s] [ENV k=v...])
# One test executable per module, registered with CTest as one test.
function(varrow_add_test name)
  cmake_parse_arguments(T "UI" "TIMEOUT" "SOURCES;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  varrow_autogen_follows_sources(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE varrow_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_UI)
    target_link_libraries(${name} PRIVATE varrow_ui Qt6::Test)
  endif()
  varrow_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(VARROW_SANITIZE)  # instrumented code runs several times slower
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VARROW_BUILD_DIR=${CMAKE_BINARY_DIR};VARROW_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
