#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "catalogue/RecordingName.h"
#include "container/MediaPacket.h"

// The container readers behind varrow-tool's probe, packets and records
// subcommands. Each container registers itself for its file extension from
// its own source file:
//
//   static ContainerRegistration flv("flv", {OpenFlvPackets, ProbeFlvJson});

struct ToolPacket {
    int stream = 0;
    const char* type = "video";  // "video", "audio" or "data"
    int64_t time_us = 0;
    int size = 0;
    bool key = false;
    int64_t pos = -1;
    const uint8_t* data = nullptr;
};

struct PacketOptions {
    bool reverse = false;
    std::optional<double> seek_seconds;
};

// Packets in the order the playback reader gets them.
class PacketSource {
  public:
    virtual ~PacketSource() = default;
    // Fills the packet; false at the end of the file.
    virtual bool Next(ToolPacket* packet) = 0;
};

// Packets of a container reader, forward or backward as the options say.
// The container names each packet's stream type and time.
template <class Demuxer>
class DemuxerPacketSource : public PacketSource {
  public:
    bool Next(ToolPacket* out) final {
        if (done_) return false;
        MediaPacket p;
        int result = reverse_ ? demuxer_.ReadPacketReverse(p) : demuxer_.ReadPacket(p);
        if (result < 0) return done_ = true, false;
        out->stream = p.stream_id;
        out->type = StreamTypeName(TypeOf(p.stream_id));
        out->time_us = TimeUs(p);
        out->size = p.size;
        out->key = p.key;
        out->pos = p.pos;
        out->data = p.data;
        return true;
    }

  protected:
    explicit DemuxerPacketSource(bool reverse) : reverse_(reverse) {}
    // The reader's result code (negative on failure).
    int Open(const std::string& path) {
        return reverse_ ? demuxer_.OpenReverse(path) : demuxer_.Open(path);
    }
    virtual MediaStreamType TypeOf(int stream) const = 0;
    virtual int64_t TimeUs(const MediaPacket& packet) const = 0;

    Demuxer demuxer_;
    bool reverse_;
    bool done_ = false;
};

struct ContainerHandler {
    // Throw ToolError for a file that cannot be read.
    std::function<std::unique_ptr<PacketSource>(const std::string& path, const PacketOptions&)>
        open_packets;
    std::function<nlohmann::json(const std::string& path)> probe;
};

struct ContainerRegistration {
    ContainerRegistration(std::string extension, ContainerHandler handler);
};

// The handler for a file, chosen by its extension (case ignored); throws
// ToolError when no container reads it.
const ContainerHandler& ContainerFor(const std::string& path);

// Helpers the containers' probe and packet output share.
// A file's extension without the dot, in lower case ("" when it has none).
std::string LowerExtension(const std::string& path);
// "video", "audio" or "data".
const char* StreamTypeName(MediaStreamType type);
// The channel bit of a per-channel file, from its name; 0 when the name has none.
int64_t ChannelMaskFromName(const std::string& path, RecordingContainer container);
// The file's size in bytes; 0 when it cannot be read.
uintmax_t FileSizeOrZero(const std::string& path);
