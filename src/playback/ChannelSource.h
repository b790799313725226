#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "container/AviExportWriter.h"
#include "container/MediaPacket.h"
#include "playback/PlaybackState.h"

// One channel slot's file of an AVI or FLV recording, as the channel-set
// reader sees it: packets with their times in milliseconds, the key-frame
// seek, reverse reading, and what the engine and the clip export need to know
// about a stream.
class ChannelSource {
  public:
    struct StreamInfo {
        MediaStreamType type = MediaStreamType::kData;
        int32_t codec = 0;  // file codec number
        int width = 0;
        int height = 0;
    };

    virtual ~ChannelSource() = default;
    // 0, or a negative code. The reverse open starts at the end of the file.
    virtual int Open(const std::string& path, bool reverse) = 0;
    // 0, kContainerEndOfStream or a read error.
    virtual int Read(MediaPacket& packet, bool reverse) = 0;
    // Positions on the key frame at or near the second; false when not possible.
    virtual bool SeekToSecond(int second) = 0;
    // 0 when unknown.
    virtual int64_t DurationMs() const = 0;
    // False for a stream the file does not have.
    virtual bool Stream(int id, StreamInfo* info) const = 0;
    virtual int64_t TimeMs(const MediaPacket& packet) const = 0;
    virtual AviExportVideo ExportVideo() const = 0;
    // Whether the file has a video stream the player decodes (after Open).
    virtual bool HasPlayableVideo() const { return true; }
};

// The source for a file of the family's reader: FLV files through the FLV
// tag reader; in the AVI family AVI files through the AVI reader and every
// other file libavformat reads through the generic one.
std::unique_ptr<ChannelSource> MakeChannelSource(RecordingContainer family,
                                                 const std::string& path);
