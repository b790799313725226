#include "engine/ACH264Decoder.h"

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include "engine/ACCodecLock.h"
#include "engine/LibavCodecMap.h"

namespace {
constexpr int kWorkaroundBugs = FF_BUG_MS;  // tolerate streams of broken encoders
}

ACH264Decoder::ACH264Decoder() : packet_(av_packet_alloc()) {}

ACH264Decoder::~ACH264Decoder() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

uint8_t* ACH264Decoder::Decode(int param, const uint8_t* data, int length, int* out, int width,
                               int height, uint8_t* output) {
    if (!data || !output || length < 0) return nullptr;
    if ((width != fields_.width || height != fields_.height || !context_) && !Reopen(width, height))
        return nullptr;
    if (draining_) Flush();

    av_packet_unref(packet_);
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = length;
    packet_->stream_index = param;
    packet_->pts = packet_->dts = AV_NOPTS_VALUE;
    result_ = avcodec_send_packet(context_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (result_ == AVERROR(EAGAIN)) {
        // A picture is waiting: hand it out and queue this packet behind it.
        ReceivePicture(out, output);
        result_ = avcodec_send_packet(context_, packet_);
        return output;
    }
    ReceivePicture(out, output);
    return output;
}

uint8_t* ACH264Decoder::Drain(int* key_frame, uint8_t* output) {
    if (!context_ || !output) return nullptr;
    if (!draining_) {
        avcodec_send_packet(context_, nullptr);
        draining_ = true;
    }
    return ReceivePicture(key_frame, output) ? output : nullptr;
}

void ACH264Decoder::Flush() {
    if (context_) avcodec_flush_buffers(context_);
    draining_ = false;
}

bool ACH264Decoder::Reopen(int width, int height) {
    std::lock_guard lock(CodecLock());
    CloseContext();
    const AVCodec* codec = FindFileCodecDecoder(kFileCodecH264);
    if (!codec) return false;
    context_ = avcodec_alloc_context3(codec);
    if (!context_) return false;
    context_->workaround_bugs = kWorkaroundBugs;
    context_->lowres = 0;
    context_->thread_count = kThreads;
    result_ = avcodec_open2(context_, codec, nullptr);
    if (result_ < 0) {
        avcodec_free_context(&context_);
        return false;
    }
    av_frame_free(&frame_);
    frame_ = av_frame_alloc();
    draining_ = false;
    fields_.width = width;
    fields_.height = height;
    return frame_ != nullptr;
}

void ACH264Decoder::CloseContext() {
    avcodec_free_context(&context_);
    fields_.width = fields_.height = 0;
}

bool ACH264Decoder::ReceivePicture(int* key_frame, uint8_t* output) {
    result_ = avcodec_receive_frame(context_, frame_);
    if (result_ < 0) return false;
    const int w = frame_->width;
    const int h = frame_->height;
    // Only 8-bit 4:2:0 pictures that fit the caller's buffer (sized from the
    // announced stream size) are written; anything else counts as no picture.
    const bool is420 =
        frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P;
    const bool fits = int64_t(w) * h <= int64_t(fields_.width) * fields_.height;
    if (!is420 || !fits || w <= 0 || h <= 0 || (w | h) & 1) {
        av_frame_unref(frame_);
        return false;
    }
    uint8_t* planes[4] = {output, output + w * h, output + w * h + w * h / 4, nullptr};
    int linesizes[4] = {w, w / 2, w / 2, 0};
    av_image_copy(planes, linesizes, const_cast<const uint8_t**>(frame_->data), frame_->linesize,
                  AV_PIX_FMT_YUV420P, w, h);
    if (key_frame) *key_frame = frame_->key_frame;
    picture_width_ = w;
    picture_height_ = h;
    av_frame_unref(frame_);
    return true;
}
