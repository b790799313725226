/*
 * Works out when a recording started, from its name or, where that is incomplete, from the file
 * itself, and compares paths without regard to case.
 */
#include "playback/ReaderThread.h"

#include <strings.h>

#include "catalogue/FileStart.h"
#include "catalogue/RecordingName.h"
#include "container/LibavDemuxer.h"

RecordingStart ParseRecordingStart(const std::string& path, RecordingContainer family) {
    RecordingName name;
    RecordingStart start;
    const int64_t parsed = ParseRecordingName(path.c_str(), family, &name);
    if (family != RecordingContainer::Kvr && !name.start_complete) {
        // As the folder scan lists such a file: by the time it was made.
        MediaInfo info;
        // The probe's result is not looked at, so StartOfFile gets -1 when the probe fills in no
        // time.
        int64_t created = -1;
        ProbeMediaInfo(path, info, &created);
        const FileStart file = StartOfFile(path, created);
        start.utc_seconds = file.wall_seconds;
        start.local_seconds = file.instant;
        return start;
    }
    // Both times stay 0 for an invalid name.
    if (parsed == kInvalidRecordingName) return start;
    start.utc_seconds = name.start_seconds;
    start.local_seconds = RecordingStartLocalSeconds(name);
    return start;
}

// Only the spelling counts: two routes to one file, such as through a link, compare as different.
bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
