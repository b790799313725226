/*
 * Encodes short libx264 clips, runs them through ACH264Decoder and compares the MD5 of each
 * picture with what FrameMd5s gives for the same file. DecodeAll carries the comparison tests,
 * while the buffer tests call Decode directly on memory prefilled with a known byte. Decode hands
 * back the output pointer even when no picture came out, so the key flag is the real signal: it is
 * set to a marker value first and checked for a change. Pictures still held after the last packet
 * come from Drain, which returns null once none is left.
 */
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DecoderFixtures.h"
#include "engine/ACH264Decoder.h"

using namespace decoderfixtures;

namespace {

// Buffers are prefilled with this byte, so a write outside the expected area shows up as a changed
// value.
constexpr uint8_t kSentinel = 0xA5;

// Size and B-frame count are both part of the file name, so clips with different settings never
// share a file.
std::filesystem::path X264Stream(int width, int height, int bframes) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return MakeStream("h264-" + size + "-b" + std::to_string(bframes) + ".h264",
                      "-f lavfi -i testsrc2=size=" + size +
                          ":rate=25 -frames:v 40 -c:v libx264 -pix_fmt yuv420p -g 12 -bf " +
                          std::to_string(bframes) + " -f h264");
}

// Decodes every packet announcing (width, height), then drains; returns the
// MD5 of every picture that came out.
std::vector<std::string> DecodeAll(ACH264Decoder& decoder, const std::filesystem::path& file,
                                   int width, int height, std::vector<int>* keys = nullptr) {
    // 4:2:0 layout: a full Y plane plus two quarter-size chroma planes, so 640 x 360 gives 345,600
    // bytes.
    const size_t size = size_t(width) * height * 3 / 2;
    std::vector<uint8_t> output(size);
    std::vector<std::string> md5s;
    auto take = [&](int key) {
        md5s.push_back(Md5Hex(output.data(), size));
        if (keys) keys->push_back(key);
    };
    for (const auto& packet : ReadPackets(file, true)) {
        // Must be reset for every packet; a value left from an earlier picture would make a packet
        // without output count as one.
        int key = -1;
        EXPECT_EQ(decoder.Decode(0, packet.data.data(), int(packet.data.size()), &key, width,
                                 height, output.data()),
                  output.data());
        if (key != -1) take(key);
    }
    // Delayed pictures come out here one per call, and leaving them undrained would make the list
    // shorter than the reference.
    for (int key = -1; decoder.Drain(&key, output.data()); key = -1) take(key);
    return md5s;
}

TEST(H264DecoderTest, PicturesMatchFfmpegFrameMd5s) {
    struct Case {
        int width, height, bframes;
    };
    // The second case has B-frames, so its pictures are decoded in a different order from the one
    // they are shown in.
    for (const Case& c : {Case{352, 288, 0}, Case{640, 360, 2}}) {
        const auto file = X264Stream(c.width, c.height, c.bframes);
        ACH264Decoder decoder;
        std::vector<int> keys;
        const auto md5s = DecodeAll(decoder, file, c.width, c.height, &keys);
        EXPECT_EQ(md5s, FrameMd5s(file)) << c.width << "x" << c.height;
        ASSERT_EQ(keys.size(), 40u);
        EXPECT_EQ(keys[0], 1);
        EXPECT_EQ(keys[1], 0);
        EXPECT_EQ(decoder.PictureWidth(), c.width);
    }
}

// One decoder instance takes both streams. DecodeAll drains it after the first, so it must also
// accept new packets after a drain.
TEST(H264DecoderTest, NewPictureSizeReopensTheCodec) {
    const auto small = X264Stream(352, 288, 0);
    const auto large = X264Stream(640, 360, 2);
    ACH264Decoder decoder;
    auto md5s = DecodeAll(decoder, small, 352, 288);
    const auto second = DecodeAll(decoder, large, 640, 360);
    md5s.insert(md5s.end(), second.begin(), second.end());
    auto expected = FrameMd5s(small);
    const auto expected_large = FrameMd5s(large);
    expected.insert(expected.end(), expected_large.begin(), expected_large.end());
    EXPECT_EQ(md5s, expected);
}

TEST(H264DecoderTest, ChannelsDecodeSideBySide) {
    // One decoder per channel thread, opened and reopened at the same time,
    // as twelve channel slots do.
    const auto small = X264Stream(352, 288, 0);
    const auto large = X264Stream(640, 360, 2);
    const auto expected_small = FrameMd5s(small);
    const auto expected_large = FrameMd5s(large);
    constexpr int kChannels = 6;
    // Sized before the threads start; channel c writes only elements 2c and 2c + 1, so the vector
    // needs no lock.
    std::vector<std::vector<std::string>> got(kChannels * 2);
    std::vector<std::thread> threads;
    for (int c = 0; c < kChannels; ++c)
        threads.emplace_back([&, c] {
            ACH264Decoder decoder;
            // Even channels go from small to large and odd ones from large to small, so both
            // directions of the size change run at once.
            const bool small_first = c % 2 == 0;
            got[2 * c] = DecodeAll(decoder, small_first ? small : large, small_first ? 352 : 640,
                                   small_first ? 288 : 360);
            got[2 * c + 1] = DecodeAll(decoder, small_first ? large : small,
                                       small_first ? 640 : 352, small_first ? 360 : 288);
        });
    for (auto& t : threads) t.join();
    for (int c = 0; c < kChannels; ++c) {
        const bool small_first = c % 2 == 0;
        EXPECT_EQ(got[2 * c], small_first ? expected_small : expected_large) << c;
        EXPECT_EQ(got[2 * c + 1], small_first ? expected_large : expected_small) << c;
    }
}

TEST(H264DecoderTest, PictureFillsExactlyItsPlanes) {
    // A 352 x 288 picture is 152,064 bytes: Y 101,376, then U and V 25,344 each.
    const auto file = X264Stream(352, 288, 0);
    ACH264Decoder decoder;
    // The 64 extra bytes behind the picture catch a write past its end.
    std::vector<uint8_t> output(152064 + 64, kSentinel);
    int key = -1;
    for (const auto& packet : ReadPackets(file, true)) {
        decoder.Decode(3, packet.data.data(), int(packet.data.size()), &key, 352, 288,
                       output.data());
        if (key != -1) break;
    }
    // Reached without a picture only if the decoder held back everything, in which case the first
    // one comes from the drain.
    if (key == -1) decoder.Drain(&key, output.data());
    ASSERT_EQ(key, 1);
    EXPECT_EQ(Md5Hex(output.data(), 152064), FrameMd5s(file)[0]);
    for (size_t i = 152064; i < output.size(); ++i) ASSERT_EQ(output[i], kSentinel) << i;
}

TEST(H264DecoderTest, NoPictureLeavesBufferAndKeyFlagUntouched) {
    ACH264Decoder decoder;
    std::vector<uint8_t> output(352 * 288 * 3 / 2, kSentinel);
    // A start code and a NAL unit of type 9, which carries no slice data and so yields no picture.
    const uint8_t access_unit_delimiter[] = {0, 0, 0, 1, 0x09, 0xF0};
    // Neither 0 nor 1, so any write of a real key flag would be noticed.
    int key = 7;
    EXPECT_EQ(decoder.Decode(0, access_unit_delimiter, sizeof access_unit_delimiter, &key, 352, 288,
                             output.data()),
              output.data());
    EXPECT_EQ(key, 7);
    EXPECT_EQ(decoder.Drain(&key, output.data()), nullptr);
    EXPECT_EQ(key, 7);
    for (uint8_t b : output) ASSERT_EQ(b, kSentinel);

    // Empty input or a missing output buffer gives null, unlike an accepted packet without a
    // picture, which gives the buffer back.
    EXPECT_EQ(decoder.Decode(0, nullptr, 0, &key, 352, 288, output.data()), nullptr);
    EXPECT_EQ(decoder.Decode(0, access_unit_delimiter, 6, &key, 352, 288, nullptr), nullptr);
}

TEST(H264DecoderTest, PictureLargerThanAnnouncedIsNotWritten) {
    // The caller's buffer is sized from the announced size; a larger picture
    // in the stream must not overrun it.
    const auto file = X264Stream(640, 360, 2);
    ACH264Decoder decoder;
    // Holds 152,064 bytes plus 64 spare, while a 640 x 360 picture would need 345,600.
    std::vector<uint8_t> output(352 * 288 * 3 / 2 + 64, kSentinel);
    int key = -1;
    for (const auto& packet : ReadPackets(file, true))
        decoder.Decode(0, packet.data.data(), int(packet.data.size()), &key, 352, 288,
                       output.data());
    while (decoder.Drain(&key, output.data())) {
    }
    EXPECT_EQ(key, -1);
    for (uint8_t b : output) ASSERT_EQ(b, kSentinel);
}

}  // namespace
