/*
 * Runs H.264 packets through a libavcodec context and keeps at most one decoded frame, which the
 * caller copies out or leaves in place. Packets enter through SendAndReceive, which opens the
 * codec when needed; DrainHeld ends the stream instead. Both finish in ReceivePicture, which vets
 * the frame and records the size CopyHeld works from. Opening and closing the context happen under
 * CodecLock, but sending and receiving take no lock, so calls on one object must not overlap.
 */
#include "engine/ACH264Decoder.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include "container/MediaLimits.h"
#include "engine/ACCodecLock.h"
#include "engine/LibavCodecMap.h"

namespace {
constexpr int kWorkaroundBugs = FF_BUG_MS;  // tolerate streams of broken encoders
}  // namespace

ACH264Decoder::ACH264Decoder() : packet_(av_packet_alloc()) {}

ACH264Decoder::~ACH264Decoder() {
    {
        std::lock_guard lock(CodecLock());
        CloseContext();
    }
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

uint8_t* ACH264Decoder::Decode(int param, const uint8_t* data, int length, int* out, int width,
                               int height, uint8_t* output) {
    if (!output) return nullptr;
    const int held = SendAndReceive(param, data, length, out, width, height);
    if (held < 0) return nullptr;
    if (held) CopyHeld(output);
    return output;
}

bool ACH264Decoder::DecodeHeld(int param, const uint8_t* data, int length, int* key_frame,
                               int width, int height) {
    return SendAndReceive(param, data, length, key_frame, width, height) > 0;
}

int ACH264Decoder::SendAndReceive(int param, const uint8_t* data, int length, int* key_frame,
                                  int width, int height) {
    if (!data || length < 0) return -1;
    // Open stored 0 x 0, so a first packet of 1920 x 1080 would fail the comparison below and
    // reopen the codec; taking over its size first prevents that.
    if (context_ && adopt_size_) {
        fields_.width = width;
        fields_.height = height;
    }
    adopt_size_ = false;
    if ((width != fields_.width || height != fields_.height || !context_) && !Reopen(width, height))
        return -1;
    // Once drained, libavcodec refuses new packets until its buffers are flushed.
    if (draining_) Flush();

    av_packet_unref(packet_);
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = length;
    packet_->stream_index = param;
    packet_->pts = packet_->dts = AV_NOPTS_VALUE;
    result_ = avcodec_send_packet(context_, packet_);
    bool held = false;
    if (result_ == AVERROR(EAGAIN)) {
        // A picture is waiting: hand it out and queue this packet behind it.
        held = ReceivePicture(key_frame);
        result_ = avcodec_send_packet(context_, packet_);
    } else {
        // Tried even after a failed send: a damaged packet counts as no picture, while -1 is kept
        // for bad arguments and a failed open.
        held = ReceivePicture(key_frame);
    }
    packet_->data = nullptr;
    packet_->size = 0;
    return held ? 1 : 0;
}

uint8_t* ACH264Decoder::Drain(int* key_frame, uint8_t* output) {
    if (!output || !DrainHeld(key_frame)) return nullptr;
    CopyHeld(output);
    return output;
}

bool ACH264Decoder::DrainHeld(int* key_frame) {
    if (!context_) return false;
    if (!draining_) {
        avcodec_send_packet(context_, nullptr);
        draining_ = true;
    }
    return ReceivePicture(key_frame);
}

bool ACH264Decoder::Open() {
    if (!Reopen(0, 0)) return false;
    adopt_size_ = true;
    return true;
}

void ACH264Decoder::SetThreadCount(int threads) {
    threads_ = std::clamp(threads, 1, kThreads);
}

void ACH264Decoder::Flush() {
    if (context_) avcodec_flush_buffers(context_);
    draining_ = false;
}

bool ACH264Decoder::Reopen(int width, int height) {
    std::lock_guard lock(CodecLock());
    // Pictures still inside the old context are lost here, so drain first if they matter.
    CloseContext();
    const AVCodec* codec = FindFileCodecDecoder(kFileCodecH264);
    if (!codec) return false;
    context_ = avcodec_alloc_context3(codec);
    if (!context_) return false;
    context_->workaround_bugs = kWorkaroundBugs;
    context_->lowres = 0;
    context_->thread_count = threads_;
    // A stream header naming a larger picture is refused by the decoder
    // before it allocates anything for it.
    context_->max_pixels = int64_t{kMaxPictureSide} * kMaxPictureSide;
    result_ = avcodec_open2(context_, codec, nullptr);
    if (result_ < 0) {
        // The context stays null, so the next packet tries to open the codec again.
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

// The caller holds CodecLock; taking it here as well would lock it twice.
void ACH264Decoder::CloseContext() {
    avcodec_free_context(&context_);
    fields_.width = fields_.height = 0;
}

bool ACH264Decoder::ReceivePicture(int* key_frame) {
    // The previously held picture ends here, even if no new one follows.
    av_frame_unref(frame_);
    result_ = avcodec_receive_frame(context_, frame_);
    if (result_ < 0) return false;
    const int w = frame_->width;
    const int h = frame_->height;
    // Only 8-bit 4:2:0 pictures that fit the caller's buffer (sized from the
    // announced stream size) are handed out; anything else counts as no picture.
    const bool is420 =
        frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P;
    // Compares areas, in 64 bits: for an announced 1920 x 1080 (2073600 pixels), 1080 x 1920
    // passes and 1920 x 1088 (2088960) does not.
    const bool fits = int64_t(w) * h <= int64_t(fields_.width) * fields_.height;
    if (!is420 || !fits || w <= 0 || h <= 0 || (w | h) & 1) {
        av_frame_unref(frame_);
        return false;
    }
    if (key_frame) *key_frame = frame_->key_frame;
    picture_width_ = w;
    picture_height_ = h;
    return true;
}

void ACH264Decoder::CopyHeld(uint8_t* output) const {
    const int w = picture_width_;
    const int h = picture_height_;
    // The planes lie back to back: at 1920 x 1080, the second starts at byte 2073600, the third at
    // 2592000, and the picture ends at 3110400.
    uint8_t* planes[4] = {output, output + w * h, output + w * h + w * h / 4, nullptr};
    int linesizes[4] = {w, w / 2, w / 2, 0};
    av_image_copy(planes, linesizes, const_cast<const uint8_t**>(frame_->data), frame_->linesize,
                  AV_PIX_FMT_YUV420P, w, h);
}
