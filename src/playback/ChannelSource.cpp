#include "playback/ChannelSource.h"

#include "container/AviDemuxer.h"
#include "container/FlvDemuxer.h"
#include "engine/LibavCodecMap.h"

namespace {

class FlvChannelSource : public ChannelSource {
  public:
    int Open(const std::string& path, bool reverse) override {
        return reverse ? demuxer_.OpenReverse(path) : demuxer_.Open(path);
    }
    int Read(MediaPacket& packet, bool reverse) override {
        return reverse ? demuxer_.ReadPacketReverse(packet) : demuxer_.ReadPacket(packet);
    }
    bool SeekToSecond(int second) override { return demuxer_.SeekToTime(int64_t{second} * 1000); }
    int64_t DurationMs() const override { return demuxer_.DurationUs() / 1000; }
    bool Stream(int id, StreamInfo* info) const override {
        const FlvStream* s = demuxer_.Stream(id);
        if (!s) return false;
        *info = {s->type, s->codec, s->width, s->height};
        return true;
    }
    int64_t TimeMs(const MediaPacket& packet) const override { return packet.pts; }
    AviExportVideo ExportVideo() const override {
        const FlvStream* video = demuxer_.Stream(FlvDemuxer::kVideoId);
        return video ? ExportVideoForFlv(video->width, video->height) : AviExportVideo{};
    }

  private:
    FlvDemuxer demuxer_;
};

class AviChannelSource : public ChannelSource {
  public:
    int Open(const std::string& path, bool reverse) override {
        return reverse ? demuxer_.OpenReverse(path) : demuxer_.Open(path);
    }
    int Read(MediaPacket& packet, bool reverse) override {
        return reverse ? demuxer_.ReadPacketReverse(packet) : demuxer_.ReadPacket(packet);
    }
    bool SeekToSecond(int second) override {
        const int v = demuxer_.VideoStream();
        if (v < 0) return false;
        const AviStream& s = demuxer_.Streams()[v];
        if (s.time_base_num <= 0) return false;
        return demuxer_.SeekToTime(int64_t{second} * s.time_base_den / s.time_base_num);
    }
    int64_t DurationMs() const override { return demuxer_.DurationUs() / 1000; }
    bool Stream(int id, StreamInfo* info) const override {
        if (id < 0 || id >= static_cast<int>(demuxer_.Streams().size())) return false;
        const AviStream& s = demuxer_.Streams()[id];
        *info = {s.type, FileCodecFromLibavId(s.codec_id), s.width, s.height};
        return true;
    }
    int64_t TimeMs(const MediaPacket& packet) const override {
        return demuxer_.ToMicroseconds(packet.stream_id, packet.pts) / 1000;
    }
    AviExportVideo ExportVideo() const override {
        const int v = demuxer_.VideoStream();
        if (v < 0) return {};
        const AviStream& s = demuxer_.Streams()[v];
        return ExportVideoForAvi(s.width, s.height, s.time_base_num, s.time_base_den);
    }

  private:
    AviDemuxer demuxer_;
};

}  // namespace

std::unique_ptr<ChannelSource> MakeChannelSource(RecordingContainer family) {
    if (family == RecordingContainer::Flv) return std::make_unique<FlvChannelSource>();
    return std::make_unique<AviChannelSource>();
}
