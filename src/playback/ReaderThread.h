#pragma once

#include <cstdint>
#include <string>

#include "container/RecordingContainer.h"

// Exit codes of the reader threads.
constexpr int kReaderQuit = 275;        // normal quit
constexpr int kReaderOpenFailed = 274;  // no file of a new recording could be opened
constexpr int kReaderNoFile = 272;      // started without a file

// The two readings of a recording's start: from its file name, or, for a
// file whose name follows no form fully, from the file (as the list has it).
struct RecordingStart {
    int64_t utc_seconds = 0;
    int64_t local_seconds = 0;
};
RecordingStart ParseRecordingStart(const std::string& path, RecordingContainer family);

// Case-insensitive comparison of two paths (the readers' change-of-recording test).
bool SamePathIgnoringCase(const std::string& a, const std::string& b);
