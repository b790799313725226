#include "playback/ReaderThread.h"

#include <strings.h>

#include "catalogue/RecordingName.h"

RecordingStart ParseRecordingStart(const std::string& path, RecordingContainer family) {
    RecordingName name;
    RecordingStart start;
    if (ParseRecordingName(path.c_str(), family, &name) == kInvalidRecordingName) return start;
    start.utc_seconds = name.start_seconds;
    start.local_seconds = RecordingStartLocalSeconds(name);
    return start;
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
