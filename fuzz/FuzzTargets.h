/*
 * Gives the fuzz bodies one common signature, that of libFuzzer's entry point, and lists them by
 * name in a table. A caller can link to one body directly or walk the table and call each through
 * its pointer.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The bodies of the fuzz targets, shared by the libFuzzer entry points and the
// test that replays the regression inputs.
int FuzzKvrForward(const uint8_t* data, size_t size);
int FuzzKvrSeek(const uint8_t* data, size_t size);
int FuzzKvrReverse(const uint8_t* data, size_t size);
int FuzzAmfMetadata(const uint8_t* data, size_t size);
int FuzzAmfRecord(const uint8_t* data, size_t size);
int FuzzRecordingName(const uint8_t* data, size_t size);
int FuzzFlvInput(const uint8_t* data, size_t size);
int FuzzAviInput(const uint8_t* data, size_t size);
int FuzzProfile(const uint8_t* data, size_t size);     // ProfileFuzz.cpp
int FuzzVoiceFrame(const uint8_t* data, size_t size);  // VoiceFuzz.cpp
int FuzzSumsList(const uint8_t* data, size_t size);    // EvidenceFuzz.cpp
int FuzzTrackFiles(const uint8_t* data, size_t size);  // EvidenceFuzz.cpp

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};
// A new body needs a row here as well as its declaration, or code that walks the table will not
// run it. Being inline, the table is one object however many sources include it.
inline constexpr FuzzTarget kFuzzTargets[] = {
    {"kvr_forward", FuzzKvrForward}, {"kvr_seek", FuzzKvrSeek},
    {"kvr_reverse", FuzzKvrReverse}, {"amf_metadata", FuzzAmfMetadata},
    {"amf_record", FuzzAmfRecord},   {"recording_name", FuzzRecordingName},
    {"flv_input", FuzzFlvInput},     {"avi_input", FuzzAviInput},
    {"profile", FuzzProfile},        {"voice_frame", FuzzVoiceFrame},
    {"sums_list", FuzzSumsList},     {"track_files", FuzzTrackFiles},
};
