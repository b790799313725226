#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/ByteStream.h"
#include "container/MediaPacket.h"

// One stream of an FLV file: 0 video, 1 audio, 2 the recorder's data tags.
struct FlvStream {
    int id = 0;
    MediaStreamType type = MediaStreamType::kVideo;
    int codec =
        0;  // file codec number (28 H.264, 22 Sorenson H.263, 0x1100D SWF ADPCM ...); 0 unset
    int width = 0;
    int height = 0;
    int64_t bit_rate = 0;
    int sample_rate = 0;
    int channels = 0;
    int bits_per_sample = 0;
    double frame_rate = 0;
    std::vector<uint8_t> extra_data;  // H.264: the AVC sequence header
};

// Reads one channel's FLV file tag by tag. Besides audio (8), video (9) and
// script data (18) it reads the recorder's data tags (type 16) as stream 2.
// H.264 is delivered as Annex B byte stream with the parameter sets before
// every key frame, so that the decoder needs no extra data. Times are
// milliseconds. One object serves one channel slot and holds that slot's
// reverse state. Not thread-safe; used by one reader thread.
class FlvDemuxer {
  public:
    static constexpr int kVideoId = 0;
    static constexpr int kAudioId = 1;
    static constexpr int kDataId = 2;

    FlvDemuxer();
    ~FlvDemuxer();
    FlvDemuxer(const FlvDemuxer&) = delete;
    FlvDemuxer& operator=(const FlvDemuxer&) = delete;

    // Opens the file and reads its header: the flags create the video and
    // audio streams (a flags byte of 0 creates both). 0, or a negative code.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return stream_.IsOpen(); }

    const std::vector<FlvStream>& Streams() const { return streams_; }
    const FlvStream* Stream(int id) const;
    // Metadata "duration" in microseconds; 0 until the metadata tag passed.
    int64_t DurationUs() const { return duration_us_; }
    int64_t Position() const { return pos_; }

    // Next packet in file order: 0, kContainerEndOfStream or kContainerReadError.
    int ReadPacket(MediaPacket& packet);

    // Positions the file on the video key frame nearest to target_ms and
    // starts the reverse state there. A target before the first or after the
    // last key frame lands on that key frame. False when no key frame is
    // found or the target is negative; the position is then unchanged.
    bool SeekToTime(int64_t target_ms);

    // Opens the file for reverse reading: the first window is the group of
    // pictures that ends the file.
    int OpenReverse(const std::string& path);
    // Next packet of the current window, stepping the window back when it is
    // used up: 0, kContainerEndOfStream (no earlier key frame) or a read error.
    int ReadPacketReverse(MediaPacket& packet);
    // Moves the window one group of pictures back; false at the first key frame.
    bool StepWindowBack();

    struct ReverseState {
        int64_t window_start = 0;  // tag unit positions
        int64_t window_end = 0;
        int64_t from_time = -1;  // milliseconds; -1 none
        int64_t to_time = -1;
    };
    const ReverseState& Reverse() const { return reverse_; }

    // One tag unit: its previous-tag-size field, 11-byte header and data.
    struct Tag {
        int64_t unit = 0;  // file position of the previous-tag-size field
        int type = 0;
        uint32_t size = 0;
        int64_t time = 0;
        int flags = -1;       // first data byte, -1 when the tag has no data
        int avc_packet = -1;  // second data byte of a video tag (H.264: packet type)
        int64_t Next() const { return unit + 4 + 11 + size; }
        // A key frame picture: frame type 1 and, for H.264, a tag of NAL units
        // (sequence headers and end-of-sequence tags carry frame type 1 too).
        bool IsVideoKey() const {
            return type == 9 && (flags >> 4) == 1 && ((flags & 0x0F) != 7 || avc_packet == 1);
        }
    };

  private:
    bool ReadTagAt(int64_t unit, Tag& tag);
    bool PreviousTag(const Tag& tag, Tag& previous);
    bool FindVideoTag(int64_t from, Tag& tag);
    bool KeyAtOrBefore(const Tag& start, int64_t limit_time, Tag& key);
    bool NextKey(const Tag& start, Tag& key);
    bool FindLastVideoTag(Tag& tag);
    bool ReadData(uint32_t count);
    FlvStream& StreamFor(int id, MediaStreamType type);

    int HandleVideo(const Tag& tag, MediaPacket& packet);
    int HandleAudio(const Tag& tag, MediaPacket& packet);
    int HandleData(const Tag& tag, MediaPacket& packet);
    void HandleScript(const Tag& tag);
    void TakeOpeningMetadata();
    void SetAvcConfig(const uint8_t* data, size_t size, FlvStream& video);
    bool AvccToAnnexB(const uint8_t* data, size_t size, bool key);
    void Deliver(const Tag& tag, int stream, const uint8_t* data, size_t size, MediaPacket& packet);

    ByteStream stream_;  // the file, through one 32 KiB buffer
    int64_t file_size_ = 0;
    int64_t first_unit_ = 0;
    int64_t pos_ = 0;  // unit of the next tag
    std::vector<FlvStream> streams_;
    int64_t duration_us_ = 0;
    std::vector<uint8_t> data_;            // the current tag's data
    std::vector<uint8_t> packet_;          // converted video, padded
    std::vector<uint8_t> parameter_sets_;  // Annex B SPS and PPS
    int nal_length_size_ = 4;
    ReverseState reverse_;
};

// Information probe for the folder scan and the property dialogs: reads the
// header and the first packet (so that the metadata is parsed). 0, or a
// negative code.
int ProbeFlvInfo(const std::string& path, MediaInfo& info);
