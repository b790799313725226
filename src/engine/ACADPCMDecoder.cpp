/*
 * Turns one ADPCM packet per call into 16-bit PCM held in the object's own buffer. Decode opens
 * the codec if a reopening is pending, takes the packet's first frame from libavcodec and passes
 * it through a libswresample converter that is kept between calls. Opening and decoding hold the
 * codec lock, while the conversion runs outside it. The converter depends on the opened codec's
 * rate and layout, so a successful reopening discards it.
 */
#include "engine/ACADPCMDecoder.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "engine/ACCodecLock.h"
#include "engine/LibavCodecMap.h"

namespace {

constexpr int kBitsPerCodedSample = 16;
constexpr int kRecorderRate = 8000;  // the recorder's sound: 8 kHz mono
constexpr int kRecorderBitRate = 64000;
constexpr int kFlashRate = 11025;  // Flash ADPCM is only defined at 11025 Hz multiples
constexpr int kFlashBitRate = 44000;
constexpr int kResampleSlack = 256;  // extra output samples the resampler may flush

// The context's layout when it is set and agrees with its channel count,
// else the default layout for that count without the down-mix channels.
AVChannelLayout OutputLayout(const AVCodecContext* context) {
    AVChannelLayout layout{};
    const int channels = context->ch_layout.nb_channels;
    if (context->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && channels > 0) {
        av_channel_layout_copy(&layout, &context->ch_layout);
        return layout;
    }
    av_channel_layout_default(&layout, channels > 0 ? channels : 1);
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        layout.u.mask &= ~(AV_CH_STEREO_LEFT | AV_CH_STEREO_RIGHT);
    return layout;
}

// Falls back to the default layout for the frame's channel count, or to mono when it has none. The
// caller must uninit the result, since a copied layout may own memory.
AVChannelLayout InputLayout(const AVFrame* frame) {
    AVChannelLayout layout{};
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels > 0) {
        av_channel_layout_copy(&layout, &frame->ch_layout);
        return layout;
    }
    av_channel_layout_default(&layout,
                              frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 1);
    return layout;
}

// Tells input layouts apart for the converter's reuse test.
uint64_t LayoutKey(const AVChannelLayout& layout) {
    // Native stereo gives its mask, 3; two channels in another order give 2 << 32.
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask
                                                   : uint64_t(layout.nb_channels) << 32;
}

}  // namespace

ACADPCMDecoder::ACADPCMDecoder() : output_(kInitialOutputBytes) {
    fields_.reinit = 1;
}

ACADPCMDecoder::~ACADPCMDecoder() {
    swr_free(&converter_);
    avcodec_free_context(&context_);
}

// Only marks the codec for reopening; the old context stays, so SampleRate keeps its rate until
// the next successful Open.
int ACADPCMDecoder::Reset() {
    fields_.reinit = 1;
    return 1;
}

int ACADPCMDecoder::SampleRate() const {
    return context_ ? context_->sample_rate : 0;
}

// The result points into output_ and holds until the next Decode, which overwrites or may move it.
// On failure it is null and *out is left untouched.
uint8_t* ACADPCMDecoder::Decode(int param, const uint8_t* data, int length, int* out, int width,
                                int height, uint8_t* output) {
    if (!data || length <= 0) return nullptr;
    // param counts only while a reopening is pending, so a change of codec takes effect only after
    // Reset.
    if (fields_.reinit && !Open(static_cast<int32_t>(param))) return nullptr;

    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    int bytes = DecodeFirstFrame(data, length, frame) ? Convert(frame) : -1;
    av_frame_free(&frame);
    if (bytes <= 0) return nullptr;
    if (out) *out = bytes;
    return output_.data();
}

bool ACADPCMDecoder::Open(int32_t file_codec) {
    std::unique_lock lock(CodecLock());
    const AVCodec* codec = FindFileCodecDecoder(file_codec);
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) {
        // Released early so that other codec users need not wait for the message to be written.
        lock.unlock();
        std::fprintf(stderr, "pCodec not found\n");
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context) {
        const bool flash = file_codec == kFileCodecAdpcmSwf;
        context->codec_type = AVMEDIA_TYPE_AUDIO;
        context->bits_per_coded_sample = kBitsPerCodedSample;
        context->sample_rate = flash ? kFlashRate : kRecorderRate;
        context->bit_rate = flash ? kFlashBitRate : kRecorderBitRate;
        av_channel_layout_default(&context->ch_layout, 1);
        result_ = avcodec_open2(context, codec, nullptr);
    }
    lock.unlock();
    if (!context || result_ < 0) {
        avcodec_free_context(&context);
        std::fprintf(stderr, "could not open pCodec\n");
        return false;
    }
    // The old context goes only once the new one is open. A failed Open returns before this and
    // leaves reinit set, so the next Decode tries again.
    avcodec_free_context(&context_);
    swr_free(&converter_);  // built for the previous codec's output
    codec_ = codec;
    context_ = context;
    fields_.reinit = 0;
    return true;
}

bool ACADPCMDecoder::DecodeFirstFrame(const uint8_t* data, int length, AVFrame* frame) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    // The packet has no buffer reference, so freeing it leaves the caller's bytes alone.
    packet->data = const_cast<uint8_t*>(data);
    packet->size = length;
    // The mutex is not recursive: Open must have released it before this point.
    std::lock_guard lock(CodecLock());
    result_ = avcodec_send_packet(context_, packet);
    bool got = result_ >= 0 && avcodec_receive_frame(context_, frame) >= 0;
    // Only the first frame of a packet counts; the decoder is left empty for the next one.
    avcodec_flush_buffers(context_);
    av_packet_free(&packet);
    return got;
}

SwrContext* ACADPCMDecoder::ConverterFor(const AVFrame* frame) {
    AVChannelLayout in_layout = InputLayout(frame);
    const int out_rate = context_->sample_rate;
    const int in_rate = frame->sample_rate > 0 ? frame->sample_rate : out_rate;
    const uint64_t layout_key = LayoutKey(in_layout);
    // Any difference in input format, rate, layout or output rate forces a rebuild, because a
    // converter is fixed to the values it was set up with.
    if (converter_ && converter_format_ == frame->format && converter_rate_ == in_rate &&
        converter_out_rate_ == out_rate && converter_layout_ == layout_key) {
        av_channel_layout_uninit(&in_layout);
        return converter_;
    }
    swr_free(&converter_);
    AVChannelLayout out_layout = OutputLayout(context_);
    if (swr_alloc_set_opts2(&converter_, &out_layout, AV_SAMPLE_FMT_S16, out_rate, &in_layout,
                            static_cast<AVSampleFormat>(frame->format), in_rate, 0, nullptr) < 0 ||
        swr_init(converter_) < 0)
        swr_free(&converter_);
    // Stored even when the build failed; the null converter_ then fails the reuse test, so the
    // next frame tries again.
    converter_format_ = frame->format;
    converter_rate_ = in_rate;
    converter_out_rate_ = out_rate;
    converter_layout_ = layout_key;
    converter_channels_ = out_layout.nb_channels;
    av_channel_layout_uninit(&out_layout);
    av_channel_layout_uninit(&in_layout);
    return converter_;
}

int ACADPCMDecoder::Convert(AVFrame* frame) {
    SwrContext* swr = ConverterFor(frame);
    if (!swr) return -1;
    const int out_rate = converter_out_rate_;
    const int in_rate = converter_rate_;
    const int channels = converter_channels_;
    // The product is taken in 64 bits to avoid overflow. 1000 samples at equal rates give 1000 +
    // 256 = 1256.
    const int capacity =
        static_cast<int>(int64_t(frame->nb_samples) * out_rate / in_rate) + kResampleSlack;
    // Alignment 1 means no padding: 1256 mono samples need 2512 bytes. The buffer only ever grows.
    const int size = av_samples_get_buffer_size(nullptr, channels, capacity, AV_SAMPLE_FMT_S16, 1);
    if (size < 0) return -1;
    if (static_cast<size_t>(size) > output_.size()) output_.resize(size);
    uint8_t* out_planes[1] = {output_.data()};
    const int converted =
        swr_convert(swr, out_planes, capacity, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    // Two bytes per sample and channel: 1000 mono samples make 2000 bytes. Zero samples give 0,
    // which Decode treats as failure.
    return converted >= 0 ? 2 * converted * channels : -1;
}
