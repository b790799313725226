/*
 * Gives the tool its AVI support on top of AviDemuxer. A static registration at the end enters two
 * functions under the name "avi": one creates a packet source, optionally reversed or started at a
 * given second, and the other describes the file as JSON. Both open the file first and turn a
 * negative result into a ToolError through Fail(), so the code after that works on an opened
 * demuxer.
 */
#include <cmath>
#include <string>

#include "container/Amf0.h"
#include "container/AviDemuxer.h"
#include "tool/ContainerSource.h"
#include "tool/ToolCommand.h"

namespace {

[[noreturn]] void Fail(const std::string& path, int code) {
    throw ToolError(path + (code == kContainerInvalidData ? ": not an AVI file with an index"
                                                          : ": cannot be read"));
}

class AviPacketSource : public DemuxerPacketSource<AviDemuxer> {
  public:
    AviPacketSource(const std::string& path, const PacketOptions& options)
        : DemuxerPacketSource(options.reverse) {
        int result = Open(path);
        if (result < 0) Fail(path, result);
        // The seek needs the video stream's time base, so a file without video starts at its
        // beginning.
        if (options.seek_seconds && demuxer_.VideoStream() >= 0) {
            const AviStream& v = demuxer_.Streams()[demuxer_.VideoStream()];
            // Converts seconds to units of the video time base. With a base of 1/25, 2.5 seconds
            // are 2.5 * 25 / 1 = 62.5 units, rounded to 63.
            double units = *options.seek_seconds * v.time_base_den / v.time_base_num;
            demuxer_.SeekToTime(AmfToInt64(std::round(units)));
        }
    }

  private:
    MediaStreamType TypeOf(int stream) const override { return demuxer_.Streams()[stream].type; }
    int64_t TimeUs(const MediaPacket& p) const override {
        return demuxer_.ToMicroseconds(p.stream_id, p.pts);
    }
};

nlohmann::json ProbeJson(const std::string& path) {
    AviDemuxer avi;
    int result = avi.Open(path);
    if (result < 0) Fail(path, result);
    nlohmann::json video = nlohmann::json::array();
    nlohmann::json audio = nlohmann::json::array();
    int64_t bit_rate = 0;
    for (const AviStream& s : avi.Streams()) {
        // Sums the streams of every type, including those listed under neither video nor audio.
        // The sum saturates, so huge rates in a damaged header cannot overflow it.
        bit_rate = AddSaturating(bit_rate, s.bit_rate);
        if (s.type == MediaStreamType::kVideo) {
            video.push_back({{"id", s.index},
                             {"width", s.width},
                             {"height", s.height},
                             {"bitrate", s.bit_rate},
                             {"framerate", s.time_base_den}});
        } else if (s.type == MediaStreamType::kAudio) {
            audio.push_back({{"id", s.index}, {"bitrate", s.bit_rate}});
        }
    }
    return {{"container", "avi"},
            {"file_size", FileSizeOrZero(path)},
            {"duration_us", avi.DurationUs()},
            {"start_time", 0},
            {"bitrate", bit_rate},
            {"car", ""},
            {"channel_mask", ChannelMaskFromName(path, RecordingContainer::Avi)},
            {"video", video},
            {"audio", audio}};
}

ContainerRegistration avi("avi", {[](const std::string& path, const PacketOptions& options) {
                                      return std::make_unique<AviPacketSource>(path, options);
                                  },
                                  ProbeJson});

}  // namespace
