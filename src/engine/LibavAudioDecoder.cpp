/*
 * Decodes compressed audio packets with libavcodec and converts the sound to 16-bit mono at
 * kOutputRate with libswresample. Decode opens the codec if a Reset is pending, sends it the
 * packet and passes the frames that come back to Convert, which appends their samples to output_.
 * The pointer Decode returns is into that buffer, so a later Decode may overwrite or move the
 * samples.
 */
#include "engine/LibavAudioDecoder.h"

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "engine/ACCodecLock.h"
#include "engine/LibavStreamTable.h"

namespace {

constexpr int kResampleSlack = 256;  // extra output samples the resampler may flush
constexpr size_t kBytesPerSample = 2;

}  // namespace

LibavAudioDecoder::LibavAudioDecoder(std::shared_ptr<const LibavStreamParameters> parameters)
    : parameters_(std::move(parameters)), frame_(av_frame_alloc()), packet_(av_packet_alloc()) {}

LibavAudioDecoder::~LibavAudioDecoder() {
    swr_free(&converter_);
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

// Only marks the codec for reopening; the old context stays until the next Open. Clearing failed_
// lets Decode try again after an open that failed.
int LibavAudioDecoder::Reset() {
    reopen_ = true;
    failed_ = false;
    return 1;
}

// Tries once per Reset: a failure sets failed_, which makes Decode return early until the next
// Reset.
bool LibavAudioDecoder::Open() {
    if (!reopen_) return context_ != nullptr;
    reopen_ = false;
    std::lock_guard lock(CodecLock());
    avcodec_free_context(&context_);
    const AVCodecParameters* parameters = parameters_ ? parameters_->Get() : nullptr;
    const AVCodec* codec = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
    context_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context_ && (avcodec_parameters_to_context(context_, parameters) < 0 ||
                     avcodec_open2(context_, codec, nullptr) < 0))
        avcodec_free_context(&context_);
    failed_ = !context_ || !frame_ || !packet_;
    return !failed_;
}

uint8_t* LibavAudioDecoder::Decode(int, const uint8_t* data, int length, int* out, int, int,
                                   uint8_t*) {
    if (out) *out = 0;
    if (!data || length <= 0 || failed_ || !Open()) return nullptr;
    av_packet_unref(packet_);
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = length;
    const int sent = avcodec_send_packet(context_, packet_);
    // The packet only borrowed the caller's bytes, so the pointer is dropped before they can go
    // away.
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN)) return nullptr;
    output_bytes_ = 0;
    // One packet may yield several frames, gathered into one run of samples; if a conversion
    // fails, those already converted are still returned.
    while (avcodec_receive_frame(context_, frame_) >= 0) {
        const bool converted = Convert(frame_);
        av_frame_unref(frame_);
        if (!converted) break;
    }
    if (output_bytes_ == 0) return nullptr;
    if (out) *out = static_cast<int>(output_bytes_);
    return output_.data();
}

// The converter is kept between frames because it carries resampling state, and is rebuilt only
// when the format, rate or channel count changes.
bool LibavAudioDecoder::Convert(const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 1;
    if (!converter_ || converter_format_ != frame->format ||
        converter_rate_ != frame->sample_rate || converter_channels_ != channels) {
        swr_free(&converter_);
        AVChannelLayout in{};
        // An unspecified layout gives only a channel count, so the default layout for that count
        // stands in, stereo for two channels.
        if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&in, &frame->ch_layout);
        else
            av_channel_layout_default(&in, channels);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        const int made = swr_alloc_set_opts2(&converter_, &mono, AV_SAMPLE_FMT_S16, kOutputRate,
                                             &in, static_cast<AVSampleFormat>(frame->format),
                                             frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (made < 0 || swr_init(converter_) < 0) {
            swr_free(&converter_);
            return false;
        }
        converter_format_ = frame->format;
        converter_rate_ = frame->sample_rate;
        converter_channels_ = channels;
    }
    if (frame->sample_rate <= 0) return false;
    // At an input rate equal to kOutputRate, 1024 samples give room for 1024 + 256 = 1280, or 2560
    // bytes.
    const int64_t capacity =
        int64_t(frame->nb_samples) * kOutputRate / frame->sample_rate + kResampleSlack;
    const size_t needed = output_bytes_ + size_t(capacity) * kBytesPerSample;
    if (output_.size() < needed) output_.resize(needed);
    // Taken after the resize, which may move the buffer.
    uint8_t* target = output_.data() + output_bytes_;
    const int samples =
        swr_convert(converter_, &target, static_cast<int>(capacity),
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples < 0) return false;
    // Counts what was really written, which can be less than the capacity.
    output_bytes_ += size_t(samples) * kBytesPerSample;
    return true;
}
