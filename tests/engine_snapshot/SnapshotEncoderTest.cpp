/*
 * Encodes pictures as PNG and JPEG, reads them back with libavcodec's decoders and compares the
 * samples. PNG is lossless, so its pixels must equal those of EncodeBmp, which serves as the
 * reference here. JPEG is lossy, so flat pictures are compared within a few levels of the expected
 * full-range values. Both run at an even, an odd and a 1 x 1 size, because halved chroma and
 * padded rows go wrong most easily there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/ACSnapshotFilter.h"
#include "engine/SnapshotEncoder.h"

namespace {

// If decoding fails, these defaults remain, so the size and format checks in the tests fail before
// a plane is indexed.
struct Decoded {
    int width = 0, height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    std::vector<std::vector<uint8_t>> planes;  // rows packed, plane by plane
};

// The file's picture as libavcodec's own decoder reads it.
Decoded Decode(AVCodecID id, const std::string& bytes) {
    Decoded out;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        // The packet only borrows the string's memory. Its buf stays null, so av_packet_free
        // releases the packet and not these bytes.
        packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
        packet->size = int(bytes.size());
        if (avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, frame) == 0) {
            out.width = frame->width;
            out.height = frame->height;
            out.format = AVPixelFormat(frame->format);
            const bool rgb = out.format == AV_PIX_FMT_RGB24;
            for (int p = 0; p < (rgb ? 1 : 3); ++p) {
                // RGB24 is one interleaved plane of three bytes per pixel. Otherwise the planes
                // are read as 4:2:0, with chroma sizes rounded up as the codec does: 175 x 143
                // gives 88 x 72.
                const int w = rgb ? out.width * 3 : p ? (out.width + 1) / 2 : out.width;
                const int h = p ? (out.height + 1) / 2 : out.height;
                std::vector<uint8_t> plane;
                // linesize can be larger than the visible row. Copying w bytes per row drops the
                // excess, so the tests can index a sample as y * w + x.
                for (int y = 0; y < h; ++y)
                    plane.insert(plane.end(), frame->data[p] + y * frame->linesize[p],
                                 frame->data[p] + y * frame->linesize[p] + w);
                out.planes.push_back(std::move(plane));
            }
        }
    }
    // No path above returns early, so these run after a failure as well.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

// A picture whose luma and chroma change across it, so that a swapped
// channel, a flipped row order or a wrong chroma sample shows.
std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> yuv(size_t(width) * height * 3 / 2 + 1, 128);
    // Luma stays within 16 to 235, because the remainder is at most 219.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            yuv[size_t(y) * width + x] = uint8_t(16 + (x * 3 + y) % 220);
    // The input's chroma sizes round down: 87 x 71 for 175 x 143, and nothing for 1 x 1. Bytes
    // that belong to no plane keep the value 128.
    const int cw = width / 2, ch = height / 2;
    uint8_t* u = yuv.data() + size_t(width) * height;
    uint8_t* v = u + size_t(cw) * ch;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            // U changes only along x and V only along y, so swapping the two planes cannot go
            // unnoticed.
            u[y * cw + x] = uint8_t(40 + (x * 5) % 180);
            v[y * cw + x] = uint8_t(220 - (y * 7) % 180);
        }
    return yuv;
}

}  // namespace

// PNG holds exactly the BMP conversion's pixels, at every size, odd ones too.
TEST(SnapshotEncoder, PngHoldsTheBmpPixels) {
    for (const auto [w, h] : {std::pair{176, 144}, {175, 143}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<uint8_t> yuv = Gradient(w, h);
        std::string error;
        const std::string png = EncodeSnapshot(SnapshotFormat::kPng, yuv.data(), w, h, &error);
        ASSERT_FALSE(png.empty()) << error;
        // The signature's first byte is not a letter; the name follows it.
        EXPECT_EQ(png.substr(1, 3), "PNG");
        const Decoded d = Decode(AV_CODEC_ID_PNG, png);
        // These are ASSERTs because planes[0] is indexed below and would not exist after a failed
        // decode.
        ASSERT_EQ(d.format, AV_PIX_FMT_RGB24);
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        const std::string bmp = ACSnapshotFilter::EncodeBmp(yuv.data(), w, h);
        // BMP rows are padded to four bytes: 525 becomes 528 at width 175, and 3 becomes 4 at
        // width 1.
        const int row = (w * 3 + 3) / 4 * 4;
        // Counting mismatches gives one failure instead of up to 76032 at 176 x 144.
        int wrong = 0;
        // PNG runs top down in red, green, blue, and the BMP bottom up in blue, green, red. So row
        // y is matched with h - 1 - y, and channel c with 2 - c.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += d.planes[0][size_t(y) * w * 3 + x * 3 + c] !=
                             uint8_t(bmp[54 + size_t(h - 1 - y) * row + x * 3 + (2 - c)]);
        EXPECT_EQ(wrong, 0);
    }
}

// JPEG is full range: studio black and white become 0 and 255, and the
// chroma of each 2 x 2 block survives (within the codec's loss).
TEST(SnapshotEncoder, JpegIsFullRangeAtEverySize) {
    // Luma is stretched by 255/219 from 16, so 126 becomes 128. Chroma is stretched by 255/224
    // around 128, so 16 goes to 0 and 240 to 255.
    const struct {
        uint8_t y, u, v;
        int full_y, full_u, full_v;
    } levels[] = {
        {16, 128, 128, 0, 128, 128}, {235, 128, 128, 255, 128, 128}, {126, 16, 240, 128, 0, 255}};
    for (const auto [w, h] : {std::pair{176, 144}, {175, 143}, {1, 1}}) {
        for (const auto& l : levels) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " y" + std::to_string(l.y));
            // The whole buffer starts as U, then luma overwrites the front and V the tail. At 176
            // x 144, V begins at 25344 + 6336 = 31680.
            std::vector<uint8_t> yuv(size_t(w) * h * 3 / 2 + 1, l.u);
            std::fill_n(yuv.begin(), size_t(w) * h, l.y);
            std::fill(yuv.begin() + size_t(w) * h + size_t(w / 2) * (h / 2), yuv.end(), l.v);
            std::string error;
            const std::string jpeg =
                EncodeSnapshot(SnapshotFormat::kJpeg, yuv.data(), w, h, &error);
            ASSERT_FALSE(jpeg.empty()) << error;
            const Decoded d = Decode(AV_CODEC_ID_MJPEG, jpeg);
            ASSERT_EQ(d.width, w);
            ASSERT_EQ(d.height, h);
            ASSERT_EQ(d.planes.size(), 3u);
            // The middle sample exists at each size; for 1 x 1 it is index 0.
            EXPECT_NEAR(d.planes[0][size_t(h / 2) * w + w / 2], l.full_y, 3);
            if (w > 1) {  // a 1 x 1 picture has no chroma of its own
                EXPECT_NEAR(d.planes[1][0], l.full_u, 4);
                EXPECT_NEAR(d.planes[2][0], l.full_v, 4);
            }
        }
    }
}
