#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "evidence/StagedFile.h"
#include "evidence/TrackFormats.h"
#include "evidence/TrackReader.h"

// What a track file holds once written.
struct TrackFileResult {
    TrackFormat format = TrackFormat::kGpx;
    int64_t points = 0;         // positions written
    size_t sensor_records = 0;  // sensor readings written (CSV)
};

// Reads the tracks of recordings (grouped as GroupRecordingFiles does) into
// a document in the datum given, car labels that are not UTF-8 in `code_page`. False with `error`
// naming the file and the cause.
bool ReadTrackDocument(const std::vector<std::string>& files, const TrackSpan& span,
                       const TrackDatum& datum, TrackDocument* document, std::string* error,
                       const std::string& code_page = kDefaultRecorderCodePage);

// Writes the track of recordings (KVR files, or the channel files of AVI and
// FLV recordings) in the datum given to `path`, in the format its extension
// names (GPX when it names none), atomically. The map panel's "Export track"
// and varrow-tool track share it. False with `error` naming the file and
// the cause.
bool WriteTrackFile(const std::vector<std::string>& files, const TrackSpan& span,
                    const TrackDatum& datum, const std::string& path, StagedFile::Replace replace,
                    TrackFileResult* result, std::string* error,
                    const std::string& code_page = kDefaultRecorderCodePage);
