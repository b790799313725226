# The replay runs the same target bodies as the fuzzers.
target_sources(${VARROW_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/FuzzTargets.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/FlvAviFuzzTargets.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/ProfileFuzz.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/VoiceFuzz.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/EvidenceFuzz.cpp)
target_include_directories(${VARROW_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
