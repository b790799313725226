/*
 * Describes the two streams of an exported AVI and muxes finished packets into them without
 * encoding anything. The helpers turn source parameters into a video time base and a sound
 * description, from which AddStreams derives codec, bit rate and block time. Open sets up context,
 * output file, streams and header in that order, WritePacket adds chunks, and Close finishes the
 * file. Between calls, fmt_ is set only while a file with a written header is open. error_ carries
 * the first failure from WritePacket through to Close.
 */
#include "container/AviExportWriter.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kAdpcmBitsPerSample = 4;
constexpr int kPcmBitsPerSample = 16;
constexpr uint32_t kWaveFormatPcm = 1;
constexpr uint32_t kWaveFormatMsAdpcm = 2;
constexpr uint32_t kWaveFormatImaAdpcm = 0x11;
constexpr int kMsAdpcmHeaderBytes = 7;   // per channel: predictor, delta, two samples
constexpr int kImaAdpcmHeaderBytes = 4;  // first sample, step index, reserved

// Only the local file protocol may open an export path.
constexpr const char* kFileProtocol = "file";

}  // namespace

AviExportAudio AviExportAudio::MsAdpcm(int block_align, int sample_rate, int channels) {
    return {Kind::kMsAdpcm, sample_rate, channels, block_align};
}

AviExportAudio AviExportAudio::ImaAdpcm(int block_align, int sample_rate) {
    return {Kind::kImaAdpcm, sample_rate, 1, block_align};
}

// A block is one sample frame of 2 bytes per channel, so 4 bytes for stereo.
AviExportAudio AviExportAudio::Pcm(int sample_rate, int channels) {
    return {Kind::kPcm, sample_rate, channels, 2 * channels};
}

// An MS ADPCM header already holds two samples per channel and an IMA header one; each byte after
// it holds two 4-bit codes. Mono MS blocks of 2036 bytes give (2036 - 7) * 2 + 2 = 4060 samples,
// IMA blocks of 256 bytes (256 - 4) * 2 + 1 = 505. AddStreams refuses a result of 0.
int AviExportAudio::BlockSamples() const {
    const int ch = std::max(1, channels);
    switch (kind) {
        case Kind::kMsAdpcm:
            return block_align > kMsAdpcmHeaderBytes * ch
                       ? (block_align - kMsAdpcmHeaderBytes * ch) * 2 / ch + 2
                       : 0;
        case Kind::kImaAdpcm:
            return block_align > kImaAdpcmHeaderBytes ? (block_align - kImaAdpcmHeaderBytes) * 2 + 1
                                                      : 0;
        case Kind::kPcm:
            return 1;
    }
    return 0;
}

AviExportVideo ExportVideoForKvr(int width, int height, int frame_rate) {
    return {width, height, 1, frame_rate > 0 ? frame_rate : kDefaultExportFrameRate};
}

AviExportVideo ExportVideoForFlv(int width, int height) {
    return {width, height, 1, kDefaultExportFrameRate};
}

AviExportVideo ExportVideoForAvi(int width, int height, int time_base_num, int time_base_den) {
    // One bad part replaces the whole pair, since half of it gives no usable frame length.
    if (time_base_num <= 0 || time_base_den <= 0) return ExportVideoForFlv(width, height);
    return {width, height, time_base_num, time_base_den};
}

AviExportWriter::AviExportWriter() = default;

AviExportWriter::~AviExportWriter() {
    Close();
}

int AviExportWriter::AddStreams(const AviExportVideo& video, const AviExportAudio& audio) {
    // Creation order sets the stream numbers: video has to come first to match kVideoStream, sound
    // second to match kAudioStream.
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

    const int samples = audio.BlockSamples();
    // Must stay ahead of the bit rate below, which divides by samples.
    if (samples <= 0 || audio.sample_rate <= 0 || audio.channels <= 0) return AVERROR(EINVAL);
    AVCodecParameters* a = as->codecpar;
    a->codec_type = AVMEDIA_TYPE_AUDIO;
    switch (audio.kind) {
        case AviExportAudio::Kind::kMsAdpcm:
            a->codec_id = AV_CODEC_ID_ADPCM_MS;
            a->codec_tag = kWaveFormatMsAdpcm;
            a->bits_per_coded_sample = kAdpcmBitsPerSample;
            break;
        case AviExportAudio::Kind::kImaAdpcm:
            a->codec_id = AV_CODEC_ID_ADPCM_IMA_WAV;
            a->codec_tag = kWaveFormatImaAdpcm;
            a->bits_per_coded_sample = kAdpcmBitsPerSample;
            break;
        case AviExportAudio::Kind::kPcm:
            a->codec_id = AV_CODEC_ID_PCM_S16LE;
            a->codec_tag = kWaveFormatPcm;
            a->bits_per_coded_sample = kPcmBitsPerSample;
            break;
    }
    a->sample_rate = audio.sample_rate;
    av_channel_layout_default(&a->ch_layout, audio.channels);
    a->block_align = audio.block_align;
    a->frame_size = samples;
    // 2036-byte blocks of 4060 samples at 8000 Hz give 2036 * 8 * 8000 / 4060 = 32094 bit/s.
    // Starting in 64 bits keeps the product from overflowing an int.
    a->bit_rate = int64_t{audio.block_align} * 8 * audio.sample_rate / samples;
    // One block per time unit, so that each chunk's time is its block count.
    as->time_base = AVRational{samples, audio.sample_rate};
    return 0;
}

int AviExportWriter::Open(const std::string& path, const AviExportVideo& video,
                          const AviExportAudio& audio) {
    Close();
    int err = avformat_alloc_output_context2(&fmt_, nullptr, "avi", path.c_str());
    if (err < 0) return err;
    pkt_ = av_packet_alloc();
    if (!pkt_) err = AVERROR(ENOMEM);
    if (err >= 0) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kFileProtocol, 0);
        // The explicit prefix keeps a path that contains a colon from being read as a protocol
        // name.
        const std::string url = std::string(kFileProtocol) + ":" + path;
        err = avio_open2(&fmt_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
    }
    if (err >= 0) err = AddStreams(video, audio);
    if (err >= 0) err = avformat_write_header(fmt_, nullptr);
    // Cleans up here rather than through Close, because a trailer may only follow a header that
    // was written.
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

// Only borrows data for the length of the call; the caller keeps ownership.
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
    // Writes at once instead of queueing packets for interleaving, so the order in the file is the
    // caller's.
    int err = av_write_frame(fmt_, pkt_);
    // Drops the borrowed pointer, so that pkt_ does not keep it after the call.
    pkt_->data = nullptr;
    pkt_->size = 0;
    if (err < 0 && error_ == 0) error_ = err;
    return err;
}

// Reports the error once: a further Close returns 0. The destructor and Open discard the result,
// so a caller that wants to know whether the file is complete has to call this itself.
int AviExportWriter::Close() {
    if (!fmt_) return 0;
    // The trailer is written through pb, so it precedes closing pb, and pb is reached through
    // fmt_, so the context is freed last. A failed step does not stop the later ones.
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
