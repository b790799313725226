/*
 * Takes the flag digits and start time from a recording's path and builds a clip's file name from
 * them.
 */
#include "playback/ClipNames.h"

#include <ctime>

#include "catalogue/RecordingName.h"

std::array<unsigned, 4> RecordingFlagDigits(const std::string& recording_path,
                                            RecordingContainer family) {
    RecordingName name;
    ParseRecordingName(recording_path.c_str(), family, &name);
    // A code, when the name yields one, decides the digits; otherwise a kind of 0x01000100 unpacks
    // to {1, 0, 1, 0}.
    if (!name.code.empty()) return FlagDigitsForCode(name.code);
    // Short forms keep the digits packed one per byte, manual first.
    return {name.kind >> 24 & 0xF, name.kind >> 16 & 0xF, name.kind >> 8 & 0xF, name.kind & 0xF};
}

std::string ClipFileName(const std::string& recording_path, RecordingContainer family,
                         int from_second, int channel) {
    RecordingName name;
    ParseRecordingName(recording_path.c_str(), family, &name);
    // Adding in seconds lets 23:59:50 plus 15 roll into the next day; gmtime_r applies no local
    // time zone.
    const time_t start = static_cast<time_t>(name.start_seconds + from_second);
    std::tm parts{};
    gmtime_r(&start, &parts);
    return FormatRecordingName(parts, RecordingFlagDigits(recording_path, family), channel) +
           ".avi";
}
