/*
 * Reads recordings into one document and writes it out as a track file. WriteTrackFile formats and
 * writes only after ReadTrackDocument has succeeded for every group, so a failed read never
 * reaches the target path.
 */
#include "evidence/TrackFile.h"

#include <ctime>

bool ReadTrackDocument(const std::vector<std::string>& files, const TrackSpan& span,
                       const TrackDatum& datum, TrackDocument* document, std::string* error,
                       const std::string& code_page) {
    *document = TrackDocument{};
    document->datum = datum;
    document->creator = std::string("Varrow ") + VARROW_VERSION;
    document->written_utc_s = static_cast<int64_t>(std::time(nullptr));
    // The comma expression stores the message and then yields false.
    if (files.empty()) return *error = "no recording file given", false;
    for (const std::vector<std::string>& recording : GroupRecordingFiles(files)) {
        RecordingTrack track;
        // One failing group ends the read. Groups finished earlier stay in the document, so go by
        // the return value and not by its contents.
        if (!ReadRecordingTrack(recording, span, &track, error, code_page)) return false;
        ApplyDatum(track, datum);
        document->recordings.push_back(std::move(track));
    }
    return true;
}

bool WriteTrackFile(const std::vector<std::string>& files, const TrackSpan& span,
                    const TrackDatum& datum, const std::string& path, StagedFile::Replace replace,
                    TrackFileResult* result, std::string* error, const std::string& code_page) {
    *result = TrackFileResult{};
    result->format = TrackFormatForPath(path).value_or(TrackFormat::kGpx);
    TrackDocument document;
    if (!ReadTrackDocument(files, span, datum, &document, error, code_page)) return false;
    for (const RecordingTrack& track : document.recordings) {
        // Filled before the write, so the counts are set even when writing fails.
        result->points += WritablePointCount(track);
        result->sensor_records += track.sensors.size();
    }
    return WriteFileAtomically(path, FormatTrack(document, result->format), replace, error);
}
