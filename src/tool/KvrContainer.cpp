/*
 * Adapts the KVR demuxer to the tool's container registry: a packet source that hands out one
 * packet per call, forwards or backwards, and a probe function that turns the stream parameters
 * into JSON. Constructing the source does all the setup in a fixed order: open, header or reverse
 * start, then the optional seek. After that Next pulls packets until the first negative result,
 * which ends the source for good. Failures that stop a command become a ToolError with the path in
 * front.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "container/KvrDemuxer.h"
#include "tool/ContainerSource.h"
#include "tool/ToolCommand.h"

namespace {

constexpr double kMicrosPerSecond = 1e6;

// A null stream counts as "data", like any type other than video and audio. The records command
// searches only packets with that word for GPS and sensor records.
const char* TypeName(const KvrStream* stream) {
    if (!stream) return "data";
    if (stream->type == kKvrVideo) return "video";
    if (stream->type == kKvrAudio) return "audio";
    return "data";
}

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw ToolError(path + ": " + why);
}

class KvrPacketSource : public PacketSource {
  public:
    KvrPacketSource(const std::string& path, const PacketOptions& options)
        : reverse_(options.reverse) {
        // The message is built from errno, so no other call may come between Open and this use of
        // it.
        if (!demuxer_.Open(path)) Fail(path, std::strerror(errno));
        // The playback reader picks the header form by the base name.
        KvrHeaderForm form = KvrHeaderFormFor(path, kPlaybackThreeByteName);
        int result = reverse_ ? demuxer_.OpenReverse(form) : demuxer_.ReadHeader(form);
        if (result == kContainerInvalidData) Fail(path, "too short for a KVR header");
        // Other negative results are not errors here: the source is merely empty, and Next returns
        // false from its first call, even if a seek follows.
        if (result < 0) done_ = true;  // no tag: nothing to read backwards
        if (options.seek_seconds) Seek(*options.seek_seconds);
    }

    bool Next(ToolPacket* out) override {
        if (done_) return false;
        KvrPacket packet;
        int result = reverse_ ? demuxer_.ReadPacketReverse(&packet) : demuxer_.ReadPacket(&packet);
        // Sets the flag and returns false in one statement. Once it is set, the demuxer is not
        // asked for packets again.
        if (result < 0) return done_ = true, false;
        out->stream = packet.stream_id;
        out->type = TypeName(demuxer_.FindStream(packet.stream_id));
        out->time_us = packet.pts;
        out->size = packet.size;
        out->key = packet.key;
        out->pos = packet.pos;
        out->data = packet.data;
        return true;
    }

  private:
    // The duration comes from the metadata, read first; the seek then starts
    // from the first tag.
    void Seek(double seconds) {
        // Must run with the reader just past the header, since the current position is taken as
        // the first tag.
        const int64_t first_tag = demuxer_.Position();
        demuxer_.ReadLeadingMetadata();
        demuxer_.SeekToPosition(first_tag);
        const KvrFileValues& file = demuxer_.File();
        demuxer_.SeekToTime(static_cast<int64_t>(seconds * kMicrosPerSecond), file.file_size,
                            file.duration_us);
    }

    KvrDemuxer demuxer_;
    bool reverse_;
    bool done_ = false;
};

nlohmann::json ProbeJson(const std::string& path) {
    KvrInfo info;
    int result = ProbeKvrInfo(path, &info);
    if (result == kContainerInvalidData) Fail(path, "too short for a KVR header");
    if (result < 0) Fail(path, std::strerror(errno));
    nlohmann::json video = nlohmann::json::array();
    for (const auto& v : info.video) {
        video.push_back({{"id", v.id},
                         {"width", v.width},
                         {"height", v.height},
                         {"bitrate", v.bit_rate},
                         {"framerate", v.frame_rate}});
    }
    nlohmann::json audio = nlohmann::json::array();
    for (const auto& a : info.audio) audio.push_back({{"id", a.id}, {"bitrate", a.bit_rate}});
    // The file size is looked up from the path; the other values come from the probe.
    return {{"container", "kvr"},
            {"file_size", FileSizeOrZero(path)},
            {"duration_us", info.duration_us},
            {"start_time", info.start_time},
            {"car", info.bus_number},
            {"channel_mask", info.channel_mask},
            {"video", video},
            {"audio", audio}};
}

ContainerRegistration kvr("kvr", {[](const std::string& path, const PacketOptions& options) {
                                      return std::make_unique<KvrPacketSource>(path, options);
                                  },
                                  ProbeJson});

}  // namespace
