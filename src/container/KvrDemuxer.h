#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "container/ByteStream.h"
#include "container/KvrStream.h"
#include "container/MediaPacket.h"
#include "container/TagHeader.h"

// A packet of a KVR file: both times are the tag timestamp in microseconds,
// stream_id is the tag's stream id. The data lives in the demuxer's packet
// buffer until the next read.
using KvrPacket = MediaPacket;

// How the stream counts of the file header are written. Nothing in the file
// says which; the caller decides by the length of the file's base name.
enum class KvrHeaderForm { kOneByte, kThreeByte };

// Base-name lengths from which the three-byte form applies.
constexpr size_t kPlaybackThreeByteName = 54;
constexpr size_t kPreScanThreeByteName = 112;
KvrHeaderForm KvrHeaderFormFor(const std::string& path, size_t three_byte_from);

// State of backward reading: the byte range of the current window and, per
// video stream id 0-11 (every channel slot), the times of the packets it
// delivers.
struct ReverseWindow {
    static constexpr int kStreams = 12;
    int64_t start = 0;                     // file position of the window's first unit
    int64_t end = 0;                       // file position the window ends before
    int64_t highest = 0;                   // highest key-frame unit found by the last step
    std::array<int64_t, kStreams> from{};  // -1: no key frame, drop the stream's packets
    std::array<int64_t, kStreams> to{};
};

// Reader of one KVR file.
class KvrDemuxer {
  public:
    static constexpr size_t kMaxStreams = 48;
    static constexpr size_t kMinPacketCapacity = 614400;
    static constexpr size_t kPacketPadding = 8;

    // Opens the file; false when it cannot be opened (errno tells why).
    bool Open(const std::string& path);
    void Close();

    // Reads the file header, creates the declared streams and positions at the
    // first tag unit. kContainerInvalidData when the file is too short. A
    // one-byte count of 0 declares 4 video, 4 audio and 1 data stream unless
    // `zero_declares_none` (the information probe).
    int ReadHeader(KvrHeaderForm form, bool zero_declares_none = false);
    // Next packet; kContainerEndOfStream or kContainerReadError at the end.
    int ReadPacket(KvrPacket* packet);
    // Parses the script-data tags before the first media tag.
    void ReadLeadingMetadata();
    // Positions at the unit of the video key frame at or before the target
    // (microseconds; compared in whole seconds). Not found keeps the position.
    bool SeekToTime(int64_t target_us, int64_t size_hint, int64_t duration_us);

    // Prepares reverse reading; kContainerEndOfStream for a file without tags.
    int OpenReverse(KvrHeaderForm form);
    // Next packet of the current window, stepping windows back as needed.
    int ReadPacketReverse(KvrPacket* packet);
    // Moves the window back by one group of pictures of every video stream.
    bool StepWindowBack();
    // Starts reverse reading afresh from the current position (after a seek,
    // or when reverse play begins on a file read forward): the first window
    // is the group of pictures before it.
    void RestartReverseHere();

    const std::vector<KvrStream>& Streams() const { return streams_; }
    const KvrStream* FindStream(int32_t id) const;
    int VideoCount() const { return counts_[kKvrVideo]; }
    int AudioCount() const { return counts_[kKvrAudio]; }
    int DataCount() const { return counts_[kKvrData]; }
    const KvrFileValues& File() const { return file_; }
    const ReverseWindow& Window() const { return window_; }
    int64_t FileLength() const { return stream_.Size(); }
    int64_t Position() const { return stream_.Position(); }
    void SeekToPosition(int64_t position) { stream_.Seek(position); }

    // Stream counts the header declared.
    const std::array<int, 3>& DeclaredCounts() const { return declared_; }

  private:
    struct Tag : TagFields {
        int64_t unit = 0;  // file position of the unit (its previous tag size)
        int64_t data = 0;  // file position of the tag data
    };

    // Reads the sync marker (or resynchronises) and the type; false at the end.
    bool ReadSyncAndType(Tag* tag);
    bool Resynchronise(uint32_t window, Tag* tag);
    bool ReadTagAt(int64_t unit, Tag* tag);
    bool IsSeekKeyFrame(const Tag& tag);
    void ParseScript(const Tag& tag);
    bool ReadFlags(const Tag& tag, uint8_t* flags, int64_t* size);
    int FillPacket(const Tag& tag, uint8_t flags, int64_t size, KvrPacket* packet);
    KvrStream* StreamForTag(const Tag& tag);
    void ApplyAudioFlags(uint8_t flags, KvrStream& stream);
    bool ReserveBuffer(size_t size);
    void CreateDeclaredStreams();
    bool StepBack(int64_t unit, Tag* previous, bool* consider);

    bool SeekBackward(const Tag& from, int64_t target_s);
    bool SeekForward(const Tag& from, int64_t target_s);
    bool FindLastTag(Tag* last);
    void NoteVideoTag(const Tag& tag);

    ByteStream stream_;
    std::vector<KvrStream> streams_;
    std::array<int, 3> counts_{};
    KvrFileValues file_;
    std::vector<uint8_t> buffer_;  // the one packet buffer of the file
    std::array<int, 3> declared_{};
    ReverseWindow window_;
    bool reverse_window_done_ = false;  // the window's packets are used up
    uint16_t seen_video_ = 0;           // video stream ids 0-11 met in tags
};

// What the recording list and the property dialogs take from a KVR file.
struct KvrInfo {
    struct Video {
        int32_t id = 0;
        int32_t width = 0, height = 0, bit_rate = 0, frame_rate = 0;
    };
    struct Audio {
        int32_t id = 0;
        int32_t bit_rate = 0;
    };
    int64_t start_time = 0;
    int64_t duration_us = 0;
    std::string bus_number;
    uint32_t channel_mask = 0;  // bit id set for each video stream of the header
    std::vector<Video> video;
    std::vector<Audio> audio;
};

// Opens a file, reads its one-byte header and leading metadata, and reports
// its parameters (up to `max_streams` video and audio streams, a bus number
// of at most `max_bus_number` bytes). kContainerReadError when it cannot be
// opened, kContainerInvalidData when too short for a header.
int ProbeKvrInfo(const std::string& path, KvrInfo* info, size_t max_streams = 8,
                 size_t max_bus_number = 256);
