/*
 * Sorts recognised timed packets into track points and sensor readings. Add picks the GPS or the
 * sensor path, and each path merges the record into the carried-over values before it tests the
 * span, so packets must arrive in file order. Kept records of both kinds draw on one sequence
 * counter, which lets a reader interleave the two lists again.
 */
#include "evidence/TrackBuilder.h"

namespace {
constexpr int64_t kMsPerSecond = 1000;
}  // namespace

std::optional<int64_t> TrackBuilder::RecordingUtcMs(int64_t recording_ms) const {
    if (!track_.start_utc_s) return std::nullopt;
    return *track_.start_utc_s * kMsPerSecond + recording_ms;
}

void TrackBuilder::Add(const uint8_t* data, int size, int64_t recording_ms) {
    // A negative size becomes an empty packet; a plain cast would turn it into a huge length.
    const size_t length = size < 0 ? 0 : static_cast<size_t>(size);
    switch (RecognizeTimedRecord(data, length)) {
        case TimedRecordType::Gps:
            return AddGps(data, length, recording_ms);
        case TimedRecordType::GSensor:
        case TimedRecordType::OtherSensors:
            return AddSensor(data, length, recording_ms);
        case TimedRecordType::None:
            return;
    }
}

void TrackBuilder::AddGps(const uint8_t* data, size_t length, int64_t recording_ms) {
    seen_ = true;
    const uint32_t before = gps_.set;
    // Clearing the mask makes it show just the keys this record carried; older keys are merged
    // back below. With lat and lon known and a record carrying only speed, `own` is speed while
    // `set` ends with all three.
    gps_.set = 0;
    if (ApplyGpsRecord(data, length, gps_) != 0) ++track_.malformed_records;
    const uint32_t own = gps_.set;
    gps_.set |= before;
    if (own & GpsRecordValues::kCarInfo)
        gps_.car_info = RecorderTextUtf8(gps_.car_info, QString::fromStdString(code_page_));
    if (!span_.Contains(recording_ms)) return;
    if ((gps_.set & (GpsRecordValues::kLat | GpsRecordValues::kLon)) !=
        (GpsRecordValues::kLat | GpsRecordValues::kLon))
        return;  // no position yet
    TrackPoint point;
    point.sequence = sequence_++;
    point.recording_ms = recording_ms;
    point.gps = gps_;
    point.own_keys = own;
    point.position = {gps_.lat, gps_.lon};
    // A record's own time counts when it carries one; 0 stands for "no time".
    if ((own & GpsRecordValues::kTime) && gps_.time > 0) {
        point.utc_ms = int64_t{gps_.time} * kMsPerSecond;
        point.time_source = TimeSource::kGps;
    } else if ((point.utc_ms = RecordingUtcMs(recording_ms))) {
        point.time_source = TimeSource::kRecording;
    }
    // Tests the merged mask, so a label met before the span can still name the track.
    if (track_.car.empty() && (gps_.set & GpsRecordValues::kCarInfo)) track_.car = gps_.car_info;
    track_.points.push_back(std::move(point));
}

void TrackBuilder::AddSensor(const uint8_t* data, size_t length, int64_t recording_ms) {
    seen_ = true;
    const uint32_t before = sensor_.set;
    sensor_.set = 0;
    if (ApplySensorRecord(data, length, sensor_) != 0) ++track_.malformed_records;
    sensor_.set |= before;
    if (!span_.Contains(recording_ms)) return;
    track_.sensors.push_back({sequence_++, recording_ms, RecordingUtcMs(recording_ms), sensor_});
}
