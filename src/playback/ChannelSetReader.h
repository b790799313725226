#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "playback/ChannelSource.h"
#include "playback/ReaderFeed.h"
#include "playback/ReaderThread.h"

// The AVI and FLV reader thread's work: plays a recording kept as one file
// per channel slot. Each cycle reads one packet from every slot that still
// has one; the master slot's video sets the time of the whole set.
class ChannelSetReader {
  public:
    ChannelSetReader(ReaderFeed feed, RecordingContainer family);
    int Run();

  private:
    enum class Next { kRead, kWait };
    struct Slot {
        std::unique_ptr<ChannelSource> source;
        bool present = false;  // opened and not yet at its end
        bool opened = false;   // the file of the current recording could be opened
    };

    std::array<std::string, kPlaybackSlots> Requested() const;
    std::string MasterPath(const std::array<std::string, kPlaybackSlots>& paths) const;
    bool ChangeRecording(const std::array<std::string, kPlaybackSlots>& requested);
    void ServeSeek();
    Next ReadCycle();
    void RoutePacket(int slot, const MediaPacket& packet, bool reverse);
    int64_t MasterDurationMs() const;
    void ReachEnd();

    ReaderFeed feed_;
    PlaybackState& state_;
    const RecordingContainer family_;
    const int names_;  // index of the family's names in the playback state
    std::array<Slot, kPlaybackSlots> slots_;
    RecordingStart start_;
    bool open_ = false;
    int64_t current_ms_ = 0;  // time of the set, from the master slot's video
    int64_t last_pushed_ms_ = INT64_MIN;
    bool await_master_ =
        false;  // after a seek: no time for the clock until the master slot reads a picture
    int64_t last_packet_ms_ = 0;  // file time of the last packet read; 0 before any
    int data_slot_ = -1;          // the slot whose records are handed over
};
