# Fails when a window message number is defined anywhere in src/ but in
# src/platform/WindowMessages.h, the one header of the numbers worker threads
# post or send to windows. Run as a CTest:
#   cmake -DSOURCE_DIR=<root> -P OneMessageHeader.cmake
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
set(pattern "WM_USER[ ]*\\+")
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "/src/platform/WindowMessages\\.h$")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    string(STRIP "${line}" line)
    if(line MATCHES "^//")
      continue()
    endif()
    string(APPEND found "  ${relative}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "window message numbers outside src/platform/WindowMessages.h:\n${found}")
endif()
