#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evidence/TrackData.h"

enum class TrackFormat { kGpx, kKml, kGeoJson, kCsv };

// "gpx", "kml", "geojson" or "csv" (case ignored).
std::optional<TrackFormat> ParseTrackFormat(std::string_view name);
// By the extension of a path (".json" counts as GeoJSON).
std::optional<TrackFormat> TrackFormatForPath(const std::string& path);
// "gpx", "kml", "geojson" or "csv".
const char* TrackFormatName(TrackFormat format);

// What a track file holds: one track per recording, in one datum.
struct TrackDocument {
    std::vector<RecordingTrack> recordings;
    TrackDatum datum;
    std::string creator;                   // program name and version
    std::optional<int64_t> written_utc_s;  // when the file was made
};

// The file's bytes. GPX 1.1 (one trkpt per GPS record, speed in m/s and
// course in the TrackPointExtension v2 elements), KML 2.2 (a LineString with
// its time span, and a gx:Track with every point's time), GeoJSON (one
// LineString feature per recording, point times in "coordTimes"), or CSV
// (one row per record time, GPS and sensor values joined). Text from the
// recording is escaped for XML (characters XML cannot carry become U+FFFD)
// and quoted in CSV, where a cell that a spreadsheet would run as a formula
// is prefixed with an apostrophe.
std::string FormatTrack(const TrackDocument& document, TrackFormat format);

// Positions written in a track (points whose position is writable).
int64_t WritablePointCount(const RecordingTrack& track);

// Text helpers shared by the sidecar writers.
// "YYYY-MM-DDThh:mm:ssZ", with ".mmm" before the Z when the milliseconds are not 0.
std::string IsoUtc(int64_t utc_ms);
// One CSV cell of text: always quoted, inner quotes doubled, and prefixed with
// an apostrophe when it starts with '=', '+', '-', '@', a tab or a carriage return.
std::string CsvText(std::string_view text);
