/*
 * Turns a planar 4:2:0 picture into the bytes of a BMP, PNG or JPEG file. BMP comes straight from
 * the snapshot filter, and PNG reuses that filter's pixels, reordered into an RGB frame. JPEG
 * instead stretches the studio-range samples into a full-range frame. Both of those frames go
 * through one shared routine that opens a libavcodec encoder, sends the single frame and collects
 * the packets. Opening and freeing an encoder context happen under the codec lock, encoding itself
 * outside it.
 */
#include "engine/SnapshotEncoder.h"

#include <algorithm>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "engine/ACCodecLock.h"
#include "engine/ACSnapshotFilter.h"

namespace {

// A 14-byte file header and a 40-byte info header precede the pixels.
constexpr int kBmpPixelOffset = 54;
// JPEG quantiser scale: 2 keeps plates and faces readable (1 is lossless-ish
// and needlessly large).
constexpr int kJpegQuality = 2;

struct CodecContextFree {
    void operator()(AVCodecContext* c) const {
        std::lock_guard lock(CodecLock());
        avcodec_free_context(&c);
    }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One picture through a libavcodec image encoder; the frame's format and size
// must match what the context was given.
std::string EncodeFrame(AVCodecID id, AVPixelFormat format, AVFrame* frame, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        *error = std::string("no ") + avcodec_get_name(id) + " encoder";
        return {};
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        *error = "out of memory";
        return {};
    }
    ctx->width = frame->width;
    ctx->height = frame->height;
    ctx->pix_fmt = format;
    // A single image has no timing, but libavcodec expects an encoder to have a time base.
    ctx->time_base = {1, 25};
    if (id == AV_CODEC_ID_MJPEG) {
        ctx->color_range = AVCOL_RANGE_JPEG;
        // This flag selects a fixed quantiser instead of a bit rate. The quality is in lambda
        // units, hence the FF_QP2LAMBDA factor, and it is set on the frame as well as on the
        // context.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * kJpegQuality;
        frame->quality = ctx->global_quality;
    }
    int rc;
    {
        // The block releases the lock before the encoding starts.
        std::lock_guard lock(CodecLock());
        rc = avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (rc < 0) {
        *error = "cannot open the " + std::string(codec->name) + " encoder: " + AvError(rc);
        return {};
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::string out;
    rc = avcodec_send_frame(ctx.get(), frame);
    // The null frame announces the end of input, so the loop below can run until the encoder
    // reports AVERROR_EOF.
    if (rc >= 0) rc = avcodec_send_frame(ctx.get(), nullptr);
    while (rc >= 0) {
        rc = avcodec_receive_packet(ctx.get(), packet.get());
        if (rc < 0) break;
        out.append(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
        av_packet_unref(packet.get());
    }
    // AVERROR_EOF is the normal way out of the loop; any other code, or no bytes at all, counts as
    // failure.
    if (rc != AVERROR_EOF || out.empty()) {
        *error = std::string(codec->name) + " encoding failed: " + AvError(rc);
        return {};
    }
    return out;
}

// Returns null when the frame or its buffer cannot be allocated. libavutil may pad the rows, so
// callers must step by linesize and not by width.
std::unique_ptr<AVFrame, FrameFree> NewFrame(AVPixelFormat format, int width, int height) {
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!frame) return frame;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) frame.reset();
    return frame;
}

// PNG of the BMP conversion's pixels, so both show the same colours.
std::string EncodePng(const uint8_t* yuv, int width, int height, std::string* error) {
    const std::string bmp = ACSnapshotFilter::EncodeBmp(yuv, width, height);
    auto frame = NewFrame(AV_PIX_FMT_RGB24, width, height);
    if (!frame) {
        *error = "out of memory";
        return {};
    }
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const int row_size = (width * 3 + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
        // BMP rows are bottom-up and blue, green, red.
        const char* in = bmp.data() + kBmpPixelOffset + size_t(height - 1 - y) * row_size;
        uint8_t* out = frame->data[0] + size_t(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            out[x * 3 + 0] = uint8_t(in[x * 3 + 2]);
            out[x * 3 + 1] = uint8_t(in[x * 3 + 1]);
            out[x * 3 + 2] = uint8_t(in[x * 3 + 0]);
        }
    }
    return EncodeFrame(AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, frame.get(), error);
}

// Studio range (16..235, 16..240) to the full range JPEG viewers expect.
uint8_t FullLuma(uint8_t y) {
    // 16 becomes 0, 235 becomes 255 and 126 becomes 128; values outside the studio range are
    // clamped.
    return uint8_t(std::clamp((int(y) - 16) * 255 / 219, 0, 255));
}
uint8_t FullChroma(uint8_t c) {
    // Scaled around the neutral 128, which stays unchanged; 240 becomes 255 and 16 becomes 1, as
    // the division truncates towards zero.
    return uint8_t(std::clamp((int(c) - 128) * 255 / 224 + 128, 0, 255));
}

std::string EncodeJpeg(const uint8_t* yuv, int width, int height, std::string* error) {
    auto frame = NewFrame(AV_PIX_FMT_YUVJ420P, width, height);
    if (!frame) {
        *error = "out of memory";
        return {};
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][size_t(y) * frame->linesize[0] + x] =
                FullLuma(yuv[size_t(y) * width + x]);
    // The source holds width / 2 x height / 2 chroma samples; an odd last
    // column or row of the frame's rounded-up chroma reuses the one before.
    const int cw = width / 2, ch = height / 2;
    // At width 5 the source has 2 chroma columns and the frame 3, so the frame's column 2 reads
    // source column 1.
    const int fw = (width + 1) / 2, fh = (height + 1) / 2;
    const uint8_t* u = yuv + size_t(width) * height;
    const uint8_t* v = u + size_t(cw) * ch;
    for (int y = 0; y < fh; ++y) {
        for (int x = 0; x < fw; ++x) {
            // A picture one pixel wide or high has no chroma samples in the source, so it gets the
            // neutral 128, which is grey.
            const bool has = cw > 0 && ch > 0;
            const size_t at = has ? size_t(std::min(y, ch - 1)) * cw + std::min(x, cw - 1) : 0;
            frame->data[1][size_t(y) * frame->linesize[1] + x] = has ? FullChroma(u[at]) : 128;
            frame->data[2][size_t(y) * frame->linesize[2] + x] = has ? FullChroma(v[at]) : 128;
        }
    }
    return EncodeFrame(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, frame.get(), error);
}

}  // namespace

// Goes through a switch instead of a cast, so an out-of-range setting cannot become an invalid
// enum value.
SnapshotFormat SnapshotFormatOf(int value) {
    switch (value) {
        case int(SnapshotFormat::kPng):
            return SnapshotFormat::kPng;
        case int(SnapshotFormat::kJpeg):
            return SnapshotFormat::kJpeg;
        default:
            return SnapshotFormat::kBmp;
    }
}

const char* SnapshotExtension(SnapshotFormat format) {
    switch (format) {
        case SnapshotFormat::kPng:
            return "png";
        case SnapshotFormat::kJpeg:
            return "jpg";
        case SnapshotFormat::kBmp:
            break;
    }
    return "bmp";
}

// `error` must not be null for PNG and JPEG, which write through it on failure; the BMP path never
// touches it.
std::string EncodeSnapshot(SnapshotFormat format, const uint8_t* yuv, int width, int height,
                           std::string* error) {
    switch (format) {
        case SnapshotFormat::kPng:
            return EncodePng(yuv, width, height, error);
        case SnapshotFormat::kJpeg:
            return EncodeJpeg(yuv, width, height, error);
        case SnapshotFormat::kBmp:
            break;
    }
    return ACSnapshotFilter::EncodeBmp(yuv, width, height);
}
