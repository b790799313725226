# Fails when a line of src/ matches PATTERN in a file whose path does not
# match ALLOWED (both regular expressions), naming each such line; comment
# lines do not count. Run as a CTest:
#   cmake -DSOURCE_DIR=<root> -DPATTERN=<regex> -DALLOWED=<regex> -DWHAT=<text> -P OnlyIn.cmake
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "${ALLOWED}")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "${PATTERN}")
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
  message(FATAL_ERROR "${WHAT}:\n${found}")
endif()
