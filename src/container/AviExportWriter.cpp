#include "container/AviExportWriter.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The fixed description of the exported sound, whatever the recorder wrote.
constexpr int kAudioSampleRate = 8000;
constexpr int kAudioBitsPerSample = 4;
constexpr int kAudioBlockAlign = 2036;
constexpr int kAudioBitRate = 64000;
constexpr AVRational kAudioTimeBase{509, 2000};  // one 2036-byte block at 64,000 bit/s
constexpr uint32_t kWaveFormatMsAdpcm = 2;

}  // namespace

AviExportVideo ExportVideoForKvr(int width, int height, int frame_rate) {
    return {width, height, 1, frame_rate > 0 ? frame_rate : kDefaultExportFrameRate};
}

AviExportVideo ExportVideoForFlv(int width, int height) {
    return {width, height, 1, kDefaultExportFrameRate};
}

AviExportVideo ExportVideoForAvi(int width, int height, int time_base_num, int time_base_den) {
    if (time_base_num <= 0 || time_base_den <= 0) return ExportVideoForFlv(width, height);
    return {width, height, time_base_num, time_base_den};
}

AviExportWriter::AviExportWriter() = default;

AviExportWriter::~AviExportWriter() {
    Close();
}

int AviExportWriter::AddStreams(const AviExportVideo& video) {
    AVStream* vs = avformat_new_stream(fmt_, nullptr);
    AVStream* as = avformat_new_stream(fmt_, nullptr);
    if (!vs || !as) return AVERROR(ENOMEM);

    AVCodecParameters* v = vs->codecpar;
    v->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codec_id = AV_CODEC_ID_H264;
    v->codec_tag = MKTAG('h', '2', '6', '4');
    v->width = video.width;
    v->height = video.height;
    v->block_align = 0;
    vs->time_base = AVRational{video.time_base_num, video.time_base_den};

    AVCodecParameters* a = as->codecpar;
    a->codec_type = AVMEDIA_TYPE_AUDIO;
    a->codec_id = AV_CODEC_ID_ADPCM_MS;
    a->codec_tag = kWaveFormatMsAdpcm;
    a->sample_rate = kAudioSampleRate;
    av_channel_layout_default(&a->ch_layout, 1);
    a->bits_per_coded_sample = kAudioBitsPerSample;
    a->block_align = kAudioBlockAlign;
    a->bit_rate = kAudioBitRate;
    as->time_base = kAudioTimeBase;
    return 0;
}

int AviExportWriter::Open(const std::string& path, const AviExportVideo& video) {
    Close();
    int err = avformat_alloc_output_context2(&fmt_, nullptr, "avi", path.c_str());
    if (err < 0) return err;
    pkt_ = av_packet_alloc();
    if (!pkt_) err = AVERROR(ENOMEM);
    if (err >= 0) err = avio_open(&fmt_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (err >= 0) err = AddStreams(video);
    if (err >= 0) err = avformat_write_header(fmt_, nullptr);
    if (err < 0) {
        avio_closep(&fmt_->pb);
        avformat_free_context(fmt_);
        fmt_ = nullptr;
        av_packet_free(&pkt_);
        return err;
    }
    path_ = path;
    error_ = 0;
    return 0;
}

int AviExportWriter::WritePacket(int stream, const uint8_t* data, int size, bool key) {
    if (!fmt_ || (stream != kVideoStream && stream != kAudioStream) || size < 0) {
        return AVERROR(EINVAL);
    }
    av_packet_unref(pkt_);
    // Times 0 on every packet: the muxer then pads nothing, and each video
    // packet is one frame at the stream's rate.
    pkt_->data = const_cast<uint8_t*>(data);
    pkt_->size = size;
    pkt_->stream_index = stream;
    pkt_->pts = 0;
    pkt_->dts = 0;
    pkt_->flags = (key || stream == kAudioStream) ? AV_PKT_FLAG_KEY : 0;
    int err = av_write_frame(fmt_, pkt_);
    pkt_->data = nullptr;
    pkt_->size = 0;
    if (err < 0 && error_ == 0) error_ = err;
    return err;
}

int AviExportWriter::Close() {
    if (!fmt_) return 0;
    int err = av_write_trailer(fmt_);
    if (err < 0 && error_ == 0) error_ = err;
    err = avio_closep(&fmt_->pb);
    if (err < 0 && error_ == 0) error_ = err;
    avformat_free_context(fmt_);
    fmt_ = nullptr;
    av_packet_free(&pkt_);
    path_.clear();
    return error_;
}
