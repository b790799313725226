#pragma once

#include <cstdint>
#include <string>

#include "container/MediaPacket.h"

struct AVBSFContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;

// Reads any file libavformat can open (MP4, MOV, MKV, TS, AVI, FLV...) as one
// channel: its best video stream and its best sound stream, every other
// stream left unread. Packet times are milliseconds from the file's start
// (video by decode time, so that they increase in the order the pictures are
// decoded; sound by presentation time). H.264 stored with length prefixes
// (MP4, MKV) is delivered as an Annex B byte stream with its parameter sets,
// as the recorder's files carry it. Seeking lands on the key frame at or
// before the target; reverse reading goes back one group of pictures at a
// time by seeking, so it needs no index. Not thread-safe; one reader thread.
class LibavDemuxer {
  public:
    LibavDemuxer();
    ~LibavDemuxer();
    LibavDemuxer(const LibavDemuxer&) = delete;
    LibavDemuxer& operator=(const LibavDemuxer&) = delete;

    // 0, or a negative code: kContainerInvalidData when libavformat cannot
    // read the file, kContainerNoVideo when it has no video stream.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fmt_ != nullptr; }

    // Stream indexes of the chosen streams, -1 when there is none.
    int VideoStream() const { return video_; }
    int AudioStream() const { return audio_; }
    // The stream's codec parameters; null for a stream that is not read.
    const AVCodecParameters* CodecParameters(int stream) const;
    MediaStreamType TypeOf(int stream) const;
    // Whether the video stream's H.264 is rewritten to Annex B.
    bool RewritesH264() const { return annexb_ != nullptr; }
    // Microseconds; 0 when unknown.
    int64_t DurationUs() const { return duration_us_; }
    // The video's pictures per second, rounded; 0 when unknown.
    int FrameRate() const;
    // The container's creation time in seconds since 1970 (UTC), -1 when it
    // carries none.
    int64_t CreationTime() const { return creation_time_; }

    // Next packet of a chosen stream: 0, kContainerEndOfStream or kContainerReadError.
    int ReadPacket(MediaPacket& packet);
    // Positions on the video key frame at or before the time; false when
    // the file cannot seek there (the position is then unknown).
    bool SeekToMs(int64_t ms);

    // Opens the file for reverse reading: the first window is the group of
    // pictures that ends the file.
    int OpenReverse(const std::string& path);
    // Next packet of the current window, stepping the window back when it is
    // used up: 0, kContainerEndOfStream (no earlier key frame) or a read error.
    int ReadPacketReverse(MediaPacket& packet);

  private:
    void ChooseStreams();
    bool SetUpAnnexB();
    int ReadRaw();
    void FillDecodeTime(AVPacket* packet);
    int64_t ToMs(int stream, int64_t ts) const;
    int64_t FromMs(int stream, int64_t ms) const;
    bool SeekVideo(int64_t ms);
    // Whether the format is one whose seek by time is coarse and which is
    // positioned by bytes instead where it matters.
    bool ByteSeeks() const;
    struct KeyPicture {
        int64_t ms = 0;    // decode time
        int64_t pos = -1;  // place in the file, -1 unknown
    };
    bool LastKeyBefore(int64_t target_ms, int64_t limit_ms, KeyPicture* key);
    bool StartWindowAt(const KeyPicture& key);
    // Moves the reverse window one group back; false at the first key frame.
    bool StepWindowBack();
    void Deliver(MediaPacket& packet, const AVPacket* from) const;

    AVFormatContext* fmt_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVPacket* out_ = nullptr;  // the packet delivered (after the Annex B rewrite)
    AVBSFContext* annexb_ = nullptr;
    int video_ = -1;
    int audio_ = -1;
    int64_t duration_us_ = 0;
    int64_t creation_time_ = -1;
    int64_t start_ms_ = 0;  // file time that counts as 0
    // Video stream time units: one picture, the decoder's reorder delay and
    // the decode time of the last picture read (AV_NOPTS_VALUE after a seek).
    int64_t frame_ts_ = 1;
    int64_t reorder_ts_ = 0;
    int64_t last_dts_ = INT64_MIN;
    bool wait_key_ = false;  // after a seek: drop packets until a video key picture
    bool need_key_ = false;  // reverse: drop packets until the window's key picture

    // Reverse window in milliseconds: packets in [from, to) are delivered.
    int64_t from_ms_ = -1;
    int64_t to_ms_ = -1;
};

// Information probe for the folder scan and the property dialogs: the
// duration, bit rates, the video size and frame rate, and the creation time
// (seconds since 1970, -1 when the file carries none). 0, or a negative code.
int ProbeMediaInfo(const std::string& path, MediaInfo& info, int64_t* creation_time);
