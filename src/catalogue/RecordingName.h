#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "container/RecordingContainer.h"

// What a recording file name says about the recording.
struct RecordingName {
    std::tm start{};            // as written: month 0-11, years since 1900, no daylight flag
    int64_t start_seconds = 0;  // start read as UTC, seconds since 1970
    uint32_t kind = 0;    // short forms: the four flag digits packed; long/named: 0 normal, 1 alarm
    int32_t channel = 0;  // channel index from 0, or the channel bit mask of a KVR long name
    int64_t duration = 0;  // seconds, long forms only
    std::string car;       // car number, long forms only, at most 16 characters
    std::string code;      // record-type code of the long forms ("NM", "GS", ...)
    // The name follows its form entirely: the start is fourteen digits of a
    // real date and time and, where the form carries a channel, it is a
    // number of 1 to 12. A name that follows a form only partly leaves the
    // recording's channel (and, without start_complete, its start) to be
    // found another way.
    bool complete = false;
    // The start part alone is fourteen digits of a real date and time.
    bool start_complete = false;
};

// Result of ParseRecordingName for names it cannot read.
constexpr int64_t kInvalidRecordingName = -1;
// Channel of a per-channel short name that does not carry one.
constexpr int32_t kNoChannelInName = -2;
// Channel mask of a KVR long form B name: channels 1 to 8.
constexpr int32_t kLongFormBKvrMask = 0xFF;
constexpr size_t kMaxCarNumber = 16;

// The 43 record-type codes of the long forms; index 0 ("NM") is a normal recording.
extern const std::array<const char*, 43> kRecordTypeCodes;

// Parses a file name (folder and everything from the first '.' on are dropped)
// by the rules of the container. Returns the start in seconds since 1970 (read
// as UTC) or kInvalidRecordingName; a name of invalid length prints a
// diagnostic to standard output. `out` receives the fields read either way.
int64_t ParseRecordingName(const char* name, RecordingContainer container, RecordingName* out);

// Where the diagnostics of ParseRecordingName go (null: standard output). A
// program whose standard output carries data of its own sends them elsewhere.
void SetNameDiagnosticStream(FILE* stream);

// The start of a parsed name read as local time, in seconds since 1970.
int64_t RecordingStartLocalSeconds(const RecordingName& name);

// The short per-channel name of an exported clip: start, the four flag digits
// (manual, timed, motion, alarm) and the channel counted from 1.
std::string FormatRecordingName(const std::tm& start, const std::array<unsigned, 4>& flags,
                                int channel);

// Several clip names as one list: each in double quotes followed by a space.
std::string FormatRecordingNameList(const std::vector<std::string>& names);

// The flag digits a clip export sets for a long-form record-type code: manual
// for NM, timed for TI, motion for MO, alarm for every other code; each F.
std::array<unsigned, 4> FlagDigitsForCode(const std::string& code);
