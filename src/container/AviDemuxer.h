#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/MediaPacket.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;

// One stream of an AVI file as the readers see it.
struct AviStream {
    int index = 0;
    MediaStreamType type = MediaStreamType::kData;
    int codec_id = 0;  // libavcodec's AVCodecID of the installed library
    int time_base_num = 0;
    int time_base_den = 1;
    int width = 0;
    int height = 0;
    int sample_rate = 0;
    int channels = 0;
    int64_t bit_rate = 0;
    int64_t duration = 0;  // stream header length, in the stream's time base
};

// Reads one channel's AVI file over libavformat's AVI demuxer: packets in file
// order with times in each stream's time base, a seek by the index onto the
// key frame nearest to a target, and reverse reading in windows of one group
// of pictures. One object serves one channel slot, so it also holds that
// slot's reverse state. Not thread-safe; used by one reader thread.
class AviDemuxer {
  public:
    AviDemuxer();
    ~AviDemuxer();
    AviDemuxer(const AviDemuxer&) = delete;
    AviDemuxer& operator=(const AviDemuxer&) = delete;

    // Opens the file and reads its header and index. 0, or a negative code.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fmt_ != nullptr; }

    const std::vector<AviStream>& Streams() const { return streams_; }
    // libavformat's codec parameters of a stream; null for an unknown index.
    const AVCodecParameters* CodecParameters(int stream) const;
    // Index of the "vids" stream that seeking and reverse reading follow, -1 if none.
    int VideoStream() const { return video_; }
    // Duration from the stream headers in microseconds: the video stream's
    // length x scale / rate, else the longest stream.
    int64_t DurationUs() const { return duration_us_; }
    int64_t ToMicroseconds(int stream, int64_t ts) const;

    // Next packet in file order: 0, kContainerEndOfStream or kContainerReadError.
    int ReadPacket(MediaPacket& packet);

    // Positions every stream on the video key frame nearest to target (in the
    // video stream's time base; the earlier one at equal distance) and starts
    // the reverse state there. False when no key frame exists; the read
    // position is then unchanged.
    bool SeekToTime(int64_t target);

    // Opens the file for reverse reading: the first window is the group of
    // pictures that ends the file.
    int OpenReverse(const std::string& path);
    // Next packet of the current window, stepping the window back when it is
    // used up: 0, kContainerEndOfStream (no earlier key frame) or a read error.
    int ReadPacketReverse(MediaPacket& packet);
    // Moves the window one group of pictures back; false at the first key frame.
    bool StepWindowBack();

    struct ReverseState {
        int64_t window_start = 0;  // file positions of the window's ends
        int64_t window_end = 0;
        int64_t from_time = -1;  // video time units; -1 none
        int64_t to_time = -1;
        int entry = -1;  // video index entry of the window's key frame
    };
    const ReverseState& Reverse() const { return reverse_; }

  private:
    void CollectStreams();
    int NearestKeyEntry(int64_t target) const;
    int PreviousKeyEntry(int before) const;
    int EntryAtOrAfter(int64_t ts) const;
    bool PositionAtEntry(int entry);
    bool InWindow(const MediaPacket& packet) const;

    AVFormatContext* fmt_ = nullptr;
    AVPacket* pkt_ = nullptr;
    std::vector<AviStream> streams_;
    int video_ = -1;
    int64_t duration_us_ = 0;
    ReverseState reverse_;
};

// Information probe for the folder scan and the property dialogs: opens the
// file, reads its header and fills info. 0, or a negative code.
int ProbeAviInfo(const std::string& path, MediaInfo& info);
