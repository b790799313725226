/*
 * Decodes video packets with libavcodec and leaves at most one picture per call ready for copying
 * out as tightly packed 4:2:0 planes. A packet is sent, one frame is received, and the frame is
 * either held as it is or scaled into a second frame; CopyPicture then reads whichever is held.
 * The held picture lasts until the next Decode, Drain or Flush call that reaches the codec.
 * Draining puts the codec in an end state that only a flush leaves.
 */
#include "engine/LibavVideoDecoder.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "engine/ACCodecLock.h"
#include "engine/LibavStreamTable.h"

namespace {

bool Is420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// The largest even size of the picture's shape that fits the announced size
// (the announced size itself when the picture is no larger).
void FitInto(int width, int height, int max_width, int max_height, int* out_w, int* out_h) {
    int w = width;
    int h = height;
    // An announced size of zero or less sets no limit. 1280x720 announced as 640x480 gives scales
    // 0.5 and 0.67; the smaller wins, so the result is 640x360. The minimum of 2 keeps the
    // rounding to even below from producing 0.
    if (max_width > 0 && max_height > 0 &&
        (int64_t(w) * h > int64_t(max_width) * max_height || w > max_width || h > max_height)) {
        const double scale = std::min(double(max_width) / w, double(max_height) / h);
        w = std::max(2, int(w * scale));
        h = std::max(2, int(h * scale));
    }
    *out_w = w & ~1;
    *out_h = h & ~1;
}

}  // namespace

LibavVideoDecoder::LibavVideoDecoder(std::shared_ptr<const LibavStreamParameters> parameters,
                                     int threads)
    : parameters_(std::move(parameters)),
      threads_(std::clamp(threads, 1, kThreads)),
      packet_(av_packet_alloc()) {
    // Without usable parameters the id stays 0, libavcodec's "none", and Open() fails.
    if (parameters_ && parameters_->Get()) codec_id_ = parameters_->Get()->codec_id;
}

LibavVideoDecoder::LibavVideoDecoder(int codec_id, int threads)
    : codec_id_(codec_id), threads_(std::clamp(threads, 1, kThreads)), packet_(av_packet_alloc()) {}

LibavVideoDecoder::~LibavVideoDecoder() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_frame_free(&converted_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
}

// Opens once; a failure is remembered, so later packets do not retry it. Each failing step frees
// the context, which also nulls context_, so the single test at the end covers them all.
bool LibavVideoDecoder::Open() {
    if (context_) return true;
    if (failed_) return false;
    std::lock_guard lock(CodecLock());
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codec_id_));
    context_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context_ && parameters_ && parameters_->Get() &&
        avcodec_parameters_to_context(context_, parameters_->Get()) < 0)
        avcodec_free_context(&context_);
    if (context_) {
        // The thread count only takes effect if it is set before avcodec_open2.
        context_->thread_count = threads_;
        if (avcodec_open2(context_, codec, nullptr) < 0) avcodec_free_context(&context_);
    }
    if (context_ && !frame_) frame_ = av_frame_alloc();
    failed_ = !context_ || !frame_ || !packet_;
    return !failed_;
}

// False does not have to mean an error: with several frame threads or reordered pictures, the
// codec takes in some packets before it gives out the first picture.
bool LibavVideoDecoder::Decode(int slot, const uint8_t* data, int length, int* key_frame, int width,
                               int height) {
    if (!data || length < 0 || !Open()) return false;
    announced_width_ = width;
    announced_height_ = height;
    // After the end-of-stream packet the codec refuses new data until its buffers are flushed.
    if (draining_) Flush();
    av_packet_unref(packet_);
    // The packet only borrows the caller's bytes and has no reference-counted buffer, so
    // libavcodec copies what it must keep beyond the call.
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = length;
    packet_->stream_index = slot;
    packet_->pts = packet_->dts = AV_NOPTS_VALUE;
    int result = avcodec_send_packet(context_, packet_);
    bool held = false;
    if (result == AVERROR(EAGAIN)) {
        // A picture is waiting: hand it out and queue this packet behind it.
        held = ReceivePicture(key_frame);
        avcodec_send_packet(context_, packet_);
    } else {
        held = ReceivePicture(key_frame);
    }
    // Drop the borrowed pointer, since the caller's data need not outlive this call.
    packet_->data = nullptr;
    packet_->size = 0;
    return held;
}

// The null packet that starts draining is sent once; each call then hands out one more delayed
// picture, so callers repeat it until it returns false.
bool LibavVideoDecoder::Drain(int* key_frame) {
    if (!context_) return false;
    if (!draining_) {
        avcodec_send_packet(context_, nullptr);
        draining_ = true;
    }
    return ReceivePicture(key_frame);
}

void LibavVideoDecoder::Flush() {
    if (context_) avcodec_flush_buffers(context_);
    draining_ = false;
    held_ = nullptr;
}

bool LibavVideoDecoder::ReceivePicture(int* key_frame) {
    // held_ may point at frame_, so it is cleared before the frame's data is released.
    held_ = nullptr;
    av_frame_unref(frame_);
    if (avcodec_receive_frame(context_, frame_) < 0) return false;
    // A side below 2 would round down to an even size of 0.
    if (frame_->width < 2 || frame_->height < 2 || !Normalise()) {
        av_frame_unref(frame_);
        return false;
    }
    if (key_frame) *key_frame = frame_->key_frame;
    return true;
}

bool LibavVideoDecoder::Normalise() {
    int w = 0, h = 0;
    FitInto(frame_->width, frame_->height, announced_width_, announced_height_, &w, &h);
    if (Is420(frame_->format) && w == frame_->width && h == frame_->height) {
        held_ = frame_;
        picture_width_ = w;
        picture_height_ = h;
        return true;
    }
    // The call reuses the old context if nothing changed, otherwise frees it and returns another,
    // so its result must replace scaler_.
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                   static_cast<AVPixelFormat>(frame_->format), w, h,
                                   AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    // The target frame is reused as long as the output size stays the same.
    if (!converted_ || converted_->width != w || converted_->height != h) {
        av_frame_free(&converted_);
        converted_ = av_frame_alloc();
        if (!converted_) return false;
        converted_->format = AV_PIX_FMT_YUV420P;
        converted_->width = w;
        converted_->height = h;
        if (av_frame_get_buffer(converted_, 0) < 0) {
            av_frame_free(&converted_);
            return false;
        }
    }
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, converted_->data,
              converted_->linesize);
    held_ = converted_;
    picture_width_ = w;
    picture_height_ = h;
    return true;
}

// Writes w * h * 3 / 2 bytes and strips the frame's row padding; for 640x360 the planes start at
// 0, 230400 and 288000, and the total is 345600. The even sizes make these divisions exact.
void LibavVideoDecoder::CopyPicture(uint8_t* output) const {
    if (!held_) return;
    const int w = picture_width_;
    const int h = picture_height_;
    uint8_t* planes[4] = {output, output + w * h, output + w * h + w * h / 4, nullptr};
    int linesizes[4] = {w, w / 2, w / 2, 0};
    av_image_copy(planes, linesizes, const_cast<const uint8_t**>(held_->data), held_->linesize,
                  AV_PIX_FMT_YUV420P, w, h);
}
