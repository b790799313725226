#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/AmfRecord.h"
#include "container/RecordingContainer.h"
#include "map/MapCorrection.h"

// A span on a recording's own time line (the packets' times, as clip export
// uses them), [from, to) in milliseconds; either end may be open.
struct TrackSpan {
    std::optional<int64_t> from_ms;
    std::optional<int64_t> to_ms;
    bool Contains(int64_t ms) const {
        return (!from_ms || ms >= *from_ms) && (!to_ms || ms < *to_ms);
    }
};

// Where a point's time comes from.
enum class TimeSource {
    kGps,        // the record's own "time"
    kRecording,  // the recording's UTC start reading plus the packet's time
    kNone,       // neither is known (no valid GPS time, a file name without a start)
};
const char* TimeSourceName(TimeSource source);

// One "GPS" record: the values in force after it (a record updates only the
// keys it carries) and the keys it carried itself.
struct TrackPoint {
    uint64_t sequence = 0;  // the record's place among the recording's timed records
    int64_t recording_ms = 0;
    std::optional<int64_t> utc_ms;
    TimeSource time_source = TimeSource::kNone;
    GpsRecordValues gps;    // gps.set: every key set so far
    uint32_t own_keys = 0;  // keys this record carried
    GeoPosition position;   // what is written: as recorded, or after the datum correction
};

// One "GSensor" or "otherSensors" record with the values in force after it.
struct SensorPoint {
    uint64_t sequence = 0;
    int64_t recording_ms = 0;
    std::optional<int64_t> utc_ms;
    SensorRecordValues values;  // values.set: every key set so far
};

// The timed records of one recording (a KVR file, or the channel files of an
// AVI or FLV recording, whose records are read from the first channel file
// that carries any, as the player does). Records before the span still set
// the values in force; only those inside it are kept.
struct RecordingTrack {
    std::vector<std::string> files;  // the recording's files as given
    std::string records_file;        // the file the records were read from ("" when none had any)
    RecordingContainer family = RecordingContainer::Kvr;
    std::optional<int64_t> start_utc_s;  // the file name's start read as UTC
    std::vector<TrackPoint> points;
    std::vector<SensorPoint> sensors;
    int malformed_records = 0;  // records whose walk failed part-way (values before it kept)
    std::string car;            // the first "carInfo" of the kept points
};

// The datum the positions are written in: as recorded (WGS-84), or as the
// map of `map_type` shows them when `offset` is 1.
struct TrackDatum {
    int map_type = 2;
    int offset = 0;
    // "WGS-84", "GCJ-02" or "BD-09".
    const char* Name() const;
    bool Corrected() const;
};

// Sets every point's position for the datum (the map panel's correction with
// the page's offset flag on).
void ApplyDatum(RecordingTrack& track, const TrackDatum& datum);

// A position that can be written as a track point: finite, latitude within
// [-90, 90], longitude within [-180, 180].
bool IsWritablePosition(const GeoPosition& position);
