#include <string>

#include "container/Amf0.h"
#include "container/FlvDemuxer.h"
#include "tool/ContainerSource.h"
#include "tool/ToolCommand.h"

namespace {

constexpr int64_t kMicrosPerMilli = 1000;

[[noreturn]] void Fail(const std::string& path, int code) {
    throw ToolError(path +
                    (code == kContainerInvalidData ? ": not an FLV file" : ": cannot be read"));
}

class FlvPacketSource : public PacketSource {
  public:
    FlvPacketSource(const std::string& path, const PacketOptions& options)
        : reverse_(options.reverse) {
        int result = reverse_ ? demuxer_.OpenReverse(path) : demuxer_.Open(path);
        if (result == kContainerInvalidData && reverse_ && demuxer_.IsOpen()) {
            done_ = true;  // no video tag: nothing to read backwards
        } else if (result < 0) {
            Fail(path, result);
        }
        if (options.seek_seconds) {
            demuxer_.SeekToTime(AmfToInt64(*options.seek_seconds * 1000));
        }
    }

    bool Next(ToolPacket* out) override {
        if (done_) return false;
        MediaPacket p;
        int result = reverse_ ? demuxer_.ReadPacketReverse(p) : demuxer_.ReadPacket(p);
        if (result < 0) return done_ = true, false;
        const FlvStream* stream = demuxer_.Stream(p.stream_id);
        out->stream = p.stream_id;
        out->type = StreamTypeName(stream ? stream->type : MediaStreamType::kData);
        out->time_us = p.pts * kMicrosPerMilli;
        out->size = p.size;
        out->key = p.key;
        out->pos = p.pos;
        out->data = p.data;
        return true;
    }

  private:
    FlvDemuxer demuxer_;
    bool reverse_;
    bool done_ = false;
};

nlohmann::json ProbeJson(const std::string& path) {
    MediaInfo info;
    int result = ProbeFlvInfo(path, info);
    if (result < 0) Fail(path, result);
    nlohmann::json video = nlohmann::json::array();
    for (const auto& v : info.video) {
        video.push_back({{"id", FlvDemuxer::kVideoId},
                         {"width", v.width},
                         {"height", v.height},
                         {"bitrate", v.bit_rate},
                         {"framerate", v.frame_rate}});
    }
    nlohmann::json audio = nlohmann::json::array();
    for (int64_t rate : info.audio_bit_rates) {
        audio.push_back({{"id", FlvDemuxer::kAudioId}, {"bitrate", rate}});
    }
    return {{"container", "flv"},
            {"file_size", FileSizeOrZero(path)},
            {"duration_us", info.duration_us},
            {"start_time", info.start_time},
            {"bitrate", info.bit_rate},
            {"car", ""},
            {"channel_mask", ChannelMaskFromName(path, RecordingContainer::Flv)},
            {"video", video},
            {"audio", audio}};
}

ContainerRegistration flv("flv", {[](const std::string& path, const PacketOptions& options) {
                                      return std::make_unique<FlvPacketSource>(path, options);
                                  },
                                  ProbeJson});

}  // namespace
