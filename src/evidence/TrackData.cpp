/*
 * Settles which datum a track's positions are in and which positions can be written. ApplyDatum
 * starts from the raw GPS values each time, so applying another datum later does not stack
 * corrections.
 */
#include "evidence/TrackData.h"

#include <cmath>

namespace {
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;
// The page's offset flag as a shown map page reports it for an offset map.
constexpr int16_t kPageNeedsOffset = 1;
}  // namespace

const char* TimeSourceName(TimeSource source) {
    switch (source) {
        case TimeSource::kGps:
            return "gps";
        case TimeSource::kRecording:
            return "recording";
        case TimeSource::kNone:
            break;
    }
    return "none";
}

const char* TrackDatum::Name() const {
    if (!Corrected()) return "WGS-84";
    // Corrected() has already narrowed map_type to 0, 1 or 3, so 0 and 3 share the second name.
    return map_type == 1 ? "BD-09" : "GCJ-02";
}

bool TrackDatum::Corrected() const {
    return offset != 0 && (map_type == 0 || map_type == 1 || map_type == 3);
}

void ApplyDatum(RecordingTrack& track, const TrackDatum& datum) {
    // Each result feeds the next point's correction, so the points must be walked in order.
    GeoPosition previous;
    for (TrackPoint& point : track.points) {
        const GeoPosition wgs{point.gps.lat, point.gps.lon};
        point.position =
            CorrectPosition(wgs, datum.map_type, kPageNeedsOffset, datum.offset, previous);
        previous = point.position;
    }
}

bool IsWritablePosition(const GeoPosition& p) {
    return std::isfinite(p.lat) && std::isfinite(p.lon) && std::fabs(p.lat) <= kMaxLatitude &&
           std::fabs(p.lon) <= kMaxLongitude;
}
