/*
 * Lists the packets of an FLV file and describes the file as JSON, both registered under the
 * extension flv. FlvPacketSource opens the demuxer in its constructor, in the direction asked for,
 * and leaves the reading to its base class, which calls back for stream type and time. ProbeJson
 * does not use that class but takes its facts from ProbeFlvInfo and the file's name and size. Both
 * report failure through Fail.
 */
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

class FlvPacketSource : public DemuxerPacketSource<FlvDemuxer> {
  public:
    FlvPacketSource(const std::string& path, const PacketOptions& options)
        : DemuxerPacketSource(options.reverse) {
        int result = Open(path);
        // In reverse, invalid data with the demuxer still open is not an error: the source is
        // empty and the first Next returns false. Any other negative result throws.
        if (result == kContainerInvalidData && reverse_ && demuxer_.IsOpen()) {
            done_ = true;  // no video tag: nothing to read backwards
        } else if (result < 0) {
            Fail(path, result);
        }
        if (options.seek_seconds) {
            // Seconds to milliseconds: 2.5 becomes 2500.
            demuxer_.SeekToTime(AmfToInt64(*options.seek_seconds * 1000));
        }
    }

  private:
    MediaStreamType TypeOf(int stream) const override {
        const FlvStream* s = demuxer_.Stream(stream);
        // An id the demuxer has no stream for is shown as data.
        return s ? s->type : MediaStreamType::kData;
    }
    // Milliseconds to microseconds: a pts of 40 gives 40000.
    int64_t TimeUs(const MediaPacket& p) const override { return p.pts * kMicrosPerMilli; }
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
