#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "container/AmfRecord.h"
#include "evidence/TrackData.h"
#include "platform/RecorderText.h"

// Applies the timed records of one recording in file order to a track,
// keeping those inside the span; records before it still set the values in
// force. Car labels that are not UTF-8 are read in `code_page`.
class TrackBuilder {
  public:
    TrackBuilder(RecordingTrack& track, const TrackSpan& span,
                 std::string code_page = kDefaultRecorderCodePage)
        : track_(track), span_(span), code_page_(std::move(code_page)) {}
    // One data packet: a "GPS", "GSensor" or "otherSensors" record is taken,
    // anything else is passed over.
    void Add(const uint8_t* data, int size, int64_t recording_ms);
    // Whether any timed record was met.
    bool Seen() const { return seen_; }

  private:
    std::optional<int64_t> RecordingUtcMs(int64_t recording_ms) const;
    void AddGps(const uint8_t* data, size_t length, int64_t recording_ms);
    void AddSensor(const uint8_t* data, size_t length, int64_t recording_ms);

    RecordingTrack& track_;
    const TrackSpan span_;
    const std::string code_page_;
    GpsRecordValues gps_;
    SensorRecordValues sensor_;
    uint64_t sequence_ = 0;
    bool seen_ = false;
};
