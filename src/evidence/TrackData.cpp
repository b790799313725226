#include "evidence/TrackData.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include "catalogue/RecordingName.h"
#include "container/KvrDemuxer.h"
#include "playback/ChannelSource.h"
#include "playback/PlaybackState.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kMsPerSecond = 1000;
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;
// The page's offset flag as a shown map page reports it for an offset map.
constexpr int16_t kPageNeedsOffset = 1;

std::optional<RecordingName> NameOf(const std::string& path, RecordingContainer family) {
    RecordingName name;
    const std::string base = fs::path(path).filename().string();
    if (ParseRecordingName(base.c_str(), family, &name) == kInvalidRecordingName)
        return std::nullopt;
    return name;
}

// Applies the records of one file in order, keeping those inside the span.
class RecordCollector {
  public:
    RecordCollector(RecordingTrack& track, const TrackSpan& span) : track_(track), span_(span) {}

    void Add(const uint8_t* data, int size, int64_t recording_ms) {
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
    bool Seen() const { return seen_; }

  private:
    std::optional<int64_t> RecordingUtcMs(int64_t recording_ms) const {
        if (!track_.start_utc_s) return std::nullopt;
        return *track_.start_utc_s * kMsPerSecond + recording_ms;
    }

    void AddGps(const uint8_t* data, size_t length, int64_t recording_ms) {
        seen_ = true;
        const uint32_t before = gps_.set;
        gps_.set = 0;
        if (ApplyGpsRecord(data, length, gps_) != 0) ++track_.malformed_records;
        const uint32_t own = gps_.set;
        gps_.set |= before;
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
        if (track_.car.empty() && (gps_.set & GpsRecordValues::kCarInfo))
            track_.car = gps_.car_info;
        track_.points.push_back(std::move(point));
    }

    void AddSensor(const uint8_t* data, size_t length, int64_t recording_ms) {
        seen_ = true;
        const uint32_t before = sensor_.set;
        sensor_.set = 0;
        if (ApplySensorRecord(data, length, sensor_) != 0) ++track_.malformed_records;
        sensor_.set |= before;
        if (!span_.Contains(recording_ms)) return;
        track_.sensors.push_back(
            {sequence_++, recording_ms, RecordingUtcMs(recording_ms), sensor_});
    }

    RecordingTrack& track_;
    const TrackSpan& span_;
    GpsRecordValues gps_;
    SensorRecordValues sensor_;
    uint64_t sequence_ = 0;
    bool seen_ = false;
};

std::string OpenError(const std::string& path, const char* what) {
    const int code = errno;
    return path + ": " + what + (code ? std::string(" (") + std::strerror(code) + ")" : "");
}

bool ReadKvrRecords(const std::string& path, RecordCollector& collector, std::string* error) {
    KvrDemuxer demuxer;
    errno = 0;
    if (!demuxer.Open(path)) return *error = OpenError(path, "cannot open the file"), false;
    if (demuxer.ReadHeader(KvrHeaderFormFor(path, kPlaybackThreeByteName)) < 0)
        return *error = path + ": not a KVR recording (no file header)", false;
    KvrPacket packet;
    while (demuxer.ReadPacket(&packet) >= 0) {
        const KvrStream* stream = demuxer.FindStream(packet.stream_id);
        if (stream && stream->type == kKvrData)
            collector.Add(packet.data, packet.size, packet.pts / kUsPerMs);
    }
    return true;
}

bool ReadChannelRecords(const std::string& path, RecordingContainer family,
                        RecordCollector& collector, std::string* error) {
    std::unique_ptr<ChannelSource> source = MakeChannelSource(family);
    errno = 0;
    if (source->Open(path, false) < 0)
        return *error = OpenError(path, family == RecordingContainer::Avi
                                            ? "cannot be read as an AVI file"
                                            : "cannot be read as an FLV file"),
               false;
    MediaPacket packet;
    ChannelSource::StreamInfo info;
    while (source->Read(packet, false) == kContainerOk) {
        if (source->Stream(packet.stream_id, &info) && info.type == MediaStreamType::kData)
            collector.Add(packet.data, packet.size, source->TimeMs(packet));
    }
    return true;
}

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
    return map_type == 1 ? "BD-09" : "GCJ-02";
}

bool TrackDatum::Corrected() const {
    return offset != 0 && (map_type == 0 || map_type == 1 || map_type == 3);
}

std::vector<std::vector<std::string>> GroupRecordingFiles(const std::vector<std::string>& files) {
    using Key = std::tuple<std::string, int, int64_t, uint32_t, std::string>;
    std::vector<std::vector<std::string>> groups;
    std::map<Key, size_t> group_of;
    for (const std::string& file : files) {
        const std::optional<RecordingContainer> family = ContainerOfPath(file);
        std::optional<RecordingName> name;
        if (family == RecordingContainer::Avi || family == RecordingContainer::Flv)
            name = NameOf(file, *family);
        if (!name) {
            groups.push_back({file});
            continue;
        }
        const Key key{fs::path(file).parent_path().lexically_normal().string(), IndexOf(*family),
                      name->start_seconds, name->kind, name->code};
        const auto [it, added] = group_of.try_emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(file);
    }
    return groups;
}

bool ReadRecordingTrack(const std::vector<std::string>& files, const TrackSpan& span,
                        RecordingTrack* track, std::string* error) {
    *track = RecordingTrack{};
    track->files = files;
    if (files.empty()) return *error = "no recording file given", false;
    for (const std::string& file : files) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return *error = file + ": no such file", false;
    }
    const std::optional<RecordingContainer> container = ContainerOfPath(files.front());
    if (!container) return *error = files.front() + ": not a .kvr, .avi or .flv file", false;
    const RecordingContainer family = *container;
    track->family = family;
    if (std::optional<RecordingName> name = NameOf(files.front(), family))
        track->start_utc_s = name->start_seconds;

    if (family == RecordingContainer::Kvr) {
        RecordCollector collector(*track, span);
        if (!ReadKvrRecords(files.front(), collector, error)) return false;
        if (collector.Seen()) track->records_file = files.front();
        return true;
    }
    // Channel files in channel order; the first that carries records gives them.
    std::vector<std::pair<int32_t, std::string>> ordered;
    for (const std::string& file : files) {
        if (ContainerOfPath(file) != family)
            return *error = file + ": not of the same recording as " + files.front(), false;
        std::optional<RecordingName> name = NameOf(file, family);
        ordered.emplace_back(name ? name->channel : 0, file);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [channel, file] : ordered) {
        RecordingTrack attempt = *track;
        RecordCollector collector(attempt, span);
        if (!ReadChannelRecords(file, family, collector, error)) return false;
        if (!collector.Seen()) continue;
        attempt.records_file = file;
        *track = std::move(attempt);
        break;
    }
    return true;
}

void ApplyDatum(RecordingTrack& track, const TrackDatum& datum) {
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
