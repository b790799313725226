#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "container/KvrDemuxer.h"
#include "playback/ReaderFeed.h"
#include "playback/ReaderThread.h"

// The KVR reader thread's work: plays the one KVR file that holds every
// channel, serving the owner's flush, seek and file requests between
// packets. Run returns the thread's exit code.
class KvrReader {
  public:
    explicit KvrReader(ReaderFeed feed);
    int Run();

    // Slot of a stream id in a slot table: an id not in the table claims the
    // first free entry; -1 when there is none.
    static int SlotOf(std::array<int, kPlaybackSlots>& table, int id);

  private:
    enum class Next { kRead, kWait };

    bool ChangeRecording(const std::string& requested);
    void ServeSeek();
    Next ReadAndRoute();
    void RouteVideo(const KvrStream& stream, const KvrPacket& packet, int64_t time_ms,
                    bool reverse);
    void RouteAudio(const KvrStream& stream, const KvrPacket& packet, int64_t time_ms);
    void ResetSlotTables();
    void ReachEnd();
    // The metadata's duration; a negative one (damaged) counts as none.
    int64_t DurationUs() const { return std::max<int64_t>(0, demuxer_.File().duration_us); }

    ReaderFeed feed_;
    PlaybackState& state_;
    KvrDemuxer demuxer_;
    std::array<int, kPlaybackSlots> video_slots_{};
    std::array<int, kPlaybackSlots> audio_slots_{};
    RecordingStart start_;
    int64_t last_pushed_ms_ = INT64_MIN;
    int64_t last_packet_us_ = 0;  // file time of the last packet read; 0 before any
    bool open_ = false;
};
