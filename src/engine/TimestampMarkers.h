#pragma once

#include <cstdint>

// Values that travel through every engine queue in place of a timestamp.
constexpr int64_t kMarkerNewRecording = -1;  // a new recording starts
constexpr int64_t kMarkerLeave = -2;         // the current recording is left (flush)
constexpr int64_t kMarkerEndOfStream = -3;   // end of the stream

inline bool IsTimestampMarker(int64_t timestamp) {
    return timestamp == kMarkerNewRecording || timestamp == kMarkerLeave ||
           timestamp == kMarkerEndOfStream;
}

// The markers that end one recording's time line.
inline bool IsRecordingChange(int64_t timestamp) {
    return timestamp == kMarkerNewRecording || timestamp == kMarkerLeave;
}
