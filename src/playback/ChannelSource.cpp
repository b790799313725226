/*
 * Adapts three demuxers to one interface, so that the channel-set reader and the clip export can
 * treat FLV, AVI and other media files alike. MakeChannelSource picks the adapter, and Open must
 * succeed before the stream queries mean anything. Packets then come from Read, while Stream tells
 * their type and codec and TimeMs turns their stamps into milliseconds. The direction given to
 * Open and to Read has to agree, because each adapter chooses between its demuxer's forward and
 * reverse calls by that flag.
 */
#include "playback/ChannelSource.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
}

#include "container/AviDemuxer.h"
#include "container/FileCodec.h"
#include "container/FlvDemuxer.h"
#include "container/LibavDemuxer.h"
#include "engine/LibavStreamTable.h"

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
    // The FLV demuxer's stamps are used as milliseconds without conversion.
    int64_t TimeMs(const MediaPacket& packet) const override { return packet.pts; }
    // Gives an empty value while the demuxer knows no video stream. The clip export reads a width
    // of 0 as "size not known yet" and asks again after reading further.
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
        const int err = reverse ? demuxer_.OpenReverse(path) : demuxer_.Open(path);
        // Emptied on every open. After a failed one the loop does not run, the list stays empty
        // and HasPlayableVideo answers false.
        codecs_.clear();
        for (size_t i = 0; err >= 0 && i < demuxer_.Streams().size(); ++i)
            codecs_.push_back(FileCodecForStream(demuxer_.CodecParameters(int(i))));
        return err;
    }
    int Read(MediaPacket& packet, bool reverse) override {
        return reverse ? demuxer_.ReadPacketReverse(packet) : demuxer_.ReadPacket(packet);
    }
    bool SeekToSecond(int second) override {
        const int v = demuxer_.VideoStream();
        if (v < 0) return false;
        const AviStream& s = demuxer_.Streams()[v];
        if (s.time_base_num <= 0) return false;
        // The demuxer seeks in ticks of the video time base, each num/den seconds long. With a
        // time base of 1/25, second 10 becomes 10 * 25 / 1 = tick 250. The 64-bit factor keeps the
        // product from overflowing an int.
        return demuxer_.SeekToTime(int64_t{second} * s.time_base_den / s.time_base_num);
    }
    int64_t DurationMs() const override { return demuxer_.DurationUs() / 1000; }
    bool Stream(int id, StreamInfo* info) const override {
        // The id indexes both the demuxer's streams and codecs_, which Open fills in the same
        // order.
        if (id < 0 || id >= static_cast<int>(demuxer_.Streams().size())) return false;
        const AviStream& s = demuxer_.Streams()[id];
        *info = {s.type, codecs_[size_t(id)], s.width, s.height};
        return true;
    }
    int64_t TimeMs(const MediaPacket& packet) const override {
        // Each stream has its own time base, so the stamp is converted with the one of the
        // packet's stream.
        return demuxer_.ToMicroseconds(packet.stream_id, packet.pts) / 1000;
    }
    AviExportVideo ExportVideo() const override {
        const int v = demuxer_.VideoStream();
        if (v < 0) return {};
        const AviStream& s = demuxer_.Streams()[v];
        return ExportVideoForAvi(s.width, s.height, s.time_base_num, s.time_base_den);
    }

    bool HasPlayableVideo() const override {
        const int v = demuxer_.VideoStream();
        // The size test covers a source whose codec list is empty because opening failed.
        return v >= 0 && size_t(v) < codecs_.size() && codecs_[size_t(v)] != kFileCodecNone;
    }

  private:
    AviDemuxer demuxer_;
    std::vector<int32_t> codecs_;  // file codec number of each stream
};

// Pictures larger than this are scaled down into it by the generic decoder:
// the engine's picture buffers hold no more.
constexpr int kLargestPictureWidth = 1920;
// Width and height are checked separately, so a picture that exceeds just one of the limits is
// scaled too.
constexpr int kLargestPictureHeight = 1080;

// Any other file libavformat reads, as one channel.
class LibavChannelSource : public ChannelSource {
  public:
    // Works out once what Stream will report: the codec numbers and the size of the picture after
    // scaling.
    int Open(const std::string& path, bool reverse) override {
        const int err = reverse ? demuxer_.OpenReverse(path) : demuxer_.Open(path);
        if (err < 0) return err;
        const AVCodecParameters* video = demuxer_.CodecParameters(demuxer_.VideoStream());
        width_ = video->width;
        height_ = video->height;
        const bool fits = width_ <= kLargestPictureWidth && height_ <= kLargestPictureHeight;
        // H.264 that fits goes to the designed decoder; larger pictures only the
        // generic one scales down.
        video_codec_ = fits || video->codec_id != AV_CODEC_ID_H264 ? FileCodecForStream(video)
                                                                   : RegisterLibavStream(video);
        if (!fits) {
            // The smaller ratio wins, which keeps the shape and makes both sides fit. A picture of
            // 2560x1920 has ratios 0.75 and 0.5625, so it becomes 1440x1080.
            const double scale = std::min(double(kLargestPictureWidth) / width_,
                                          double(kLargestPictureHeight) / height_);
            // Clearing the lowest bit makes the size even, as 4:2:0 pictures need: 853 becomes
            // 852.
            width_ = int(width_ * scale) & ~1;
            height_ = int(height_ * scale) & ~1;
        }
        audio_codec_ = FileCodecForStream(demuxer_.CodecParameters(demuxer_.AudioStream()));
        return kContainerOk;
    }
    int Read(MediaPacket& packet, bool reverse) override {
        return reverse ? demuxer_.ReadPacketReverse(packet) : demuxer_.ReadPacket(packet);
    }
    bool SeekToSecond(int second) override { return demuxer_.SeekToMs(int64_t{second} * 1000); }
    int64_t DurationMs() const override { return demuxer_.DurationUs() / 1000; }
    bool Stream(int id, StreamInfo* info) const override {
        if (id == demuxer_.VideoStream()) {
            *info = {MediaStreamType::kVideo, video_codec_, width_, height_};
            return true;
        }
        // A negative id is refused even where it equals the index of an absent audio stream.
        if (id != demuxer_.AudioStream() || id < 0) return false;
        *info = {MediaStreamType::kAudio, audio_codec_, 0, 0};
        return true;
    }
    int64_t TimeMs(const MediaPacket& packet) const override {
        // Pictures go by decoding time, which follows the order of the packets in the file;
        // presentation times can jump back and forth where pictures are reordered.
        return packet.stream_id == demuxer_.VideoStream() ? packet.dts : packet.pts;
    }
    AviExportVideo ExportVideo() const override {
        const int rate = demuxer_.FrameRate();
        // A known frame rate gives a time base of 1/rate, for example 1/25. Without one the FLV
        // rule for files that name no rate is used.
        return rate > 0 ? AviExportVideo{width_, height_, 1, rate}
                        : ExportVideoForFlv(width_, height_);
    }

    bool HasPlayableVideo() const override { return video_codec_ != kFileCodecNone; }

  private:
    LibavDemuxer demuxer_;
    int32_t video_codec_ = 0;
    int32_t audio_codec_ = 0;
    int width_ = 0;  // the picture size the engine is told
    int height_ = 0;
};

}  // namespace

// The family is tested first, so the path has no say for FLV. Nothing is opened here; the caller
// still has to call Open.
std::unique_ptr<ChannelSource> MakeChannelSource(RecordingContainer family,
                                                 const std::string& path) {
    if (family == RecordingContainer::Flv) return std::make_unique<FlvChannelSource>();
    if (IsOtherMediaFile(path)) return std::make_unique<LibavChannelSource>();
    return std::make_unique<AviChannelSource>();
}
