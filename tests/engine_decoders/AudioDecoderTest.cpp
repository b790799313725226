/*
 * Checks two audio decoders against results worked out independently of them. For the ADPCM
 * decoder, streams made by the ffmpeg command line are fed in packet by packet and the joined
 * samples are compared with ffmpeg's own decode. For the voice decoder, VoiceFrame builds frames
 * in memory, VoiceDecode runs them, and the samples are compared with libavcodec's IMA decoder or
 * with numbers worked by hand. The last test calls the codec functions directly to tell apart
 * their result codes, which the decoder class reduces to a null pointer.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "DecoderFixtures.h"
#include "engine/ACADPCMDecoder.h"
#include "engine/ACHisiVioceDecoder.h"
#include "engine/LibavCodecMap.h"

using namespace decoderfixtures;

namespace {

// One decoder goes through both codecs and back, reset between them: each
// stream decodes exactly as ffmpeg decodes it, whatever format came before.
TEST(ADPCMDecoderTest, OutputEqualsFfmpegDecode) {
    struct Case {
        const char* name;
        int32_t codec;
        const char* args;
        int rate;
    };
    const Case cases[] = {
        {"adpcm-ms.mkv", kFileCodecAdpcmMs,
         "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -ac 1 -c:a adpcm_ms -f "
         "matroska",
         8000},
        {"adpcm-swf.flv", kFileCodecAdpcmSwf,
         "-f lavfi -i sine=frequency=700:sample_rate=11025:duration=2 -ac 1 -c:a adpcm_swf -f flv",
         11025},
    };
    ACADPCMDecoder decoder;
    // The first codec comes again at the end, so its second pass follows a stream of another codec
    // and sample rate.
    for (const Case& c : {cases[0], cases[1], cases[0]}) {
        const auto file = MakeStream(c.name, c.args);
        decoder.Reset();
        std::vector<int16_t> pcm;
        for (const auto& packet : ReadPackets(file, false)) {
            int bytes = 0;
            const uint8_t* out = decoder.Decode(int(c.codec), packet.data.data(),
                                                int(packet.data.size()), &bytes, 0, 0, nullptr);
            ASSERT_NE(out, nullptr) << c.name;
            const auto* samples = reinterpret_cast<const int16_t*>(out);
            // Two bytes make a sample. They are copied out before the next Decode call, so nothing
            // here depends on how long the returned pointer stays valid.
            pcm.insert(pcm.end(), samples, samples + bytes / 2);
        }
        EXPECT_EQ(decoder.SampleRate(), c.rate) << c.name;
        const auto expected = FfmpegPcm(file);
        // FfmpegPcm returns an empty vector when ffmpeg yields nothing, and two empty vectors
        // would compare equal. Two seconds at 8000 Hz are about 16,000 samples, so a real decode
        // clears this bound easily.
        ASSERT_GT(expected.size(), 8000u) << c.name;
        EXPECT_TRUE(pcm == expected) << c.name << ": " << pcm.size() << " vs " << expected.size();
    }
}

TEST(ADPCMDecoderTest, UnknownCodecOrNoDataGivesNothing) {
    ACADPCMDecoder decoder;
    const uint8_t data[16] = {};
    int bytes = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(decoder.Decode(12345, data, sizeof data, &bytes, 0, 0, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pCodec not found\n");
    // The codec is a known one this time, so the missing data alone must lead to the null result.
    EXPECT_EQ(decoder.Decode(int(kFileCodecAdpcmMs), nullptr, 0, &bytes, 0, 0, nullptr), nullptr);
    EXPECT_EQ(bytes, 0);
}

// --- voice codec --------------------------------------------------------------

std::vector<uint8_t> VoiceFrame(int words, int16_t first, uint8_t index, uint32_t seed) {
    // Four header bytes, then `words` 16-bit words. The first two words hold the first sample, the
    // step index and a zero byte, so 18 words give 40 bytes, 32 of them codes. `words` must be at
    // least 2, or the writes up to frame[7] run past the end, and at most 255 to fit its header
    // byte.
    std::vector<uint8_t> frame(4 + 2 * words);
    frame[0] = 0;
    frame[1] = 0x01;
    frame[2] = static_cast<uint8_t>(words);
    frame[3] = 9;
    // Low byte first: -32000 is 0x8300 and is stored as 00 83.
    frame[4] = static_cast<uint8_t>(first & 0xFF);
    frame[5] = static_cast<uint8_t>(uint16_t(first) >> 8);
    frame[6] = index;
    frame[7] = 0;
    // A given seed yields the same codes on each run, so a failing frame can be reproduced and two
    // frames can share their codes.
    std::mt19937 random(seed);
    for (size_t i = 8; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(random());
    return frame;
}

// libavcodec's IMA ADPCM over the same codes, in the QuickTime block layout:
// a 16-bit header (predictor in the top nine bits, step index in the low
// seven) and 32 bytes of codes, low nibble first, giving 64 samples.
std::vector<int16_t> ImaQtDecode(int16_t first, uint8_t index, const uint8_t* codes) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_QT);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    av_channel_layout_default(&context->ch_layout, 1);
    context->sample_rate = 8000;
    // One block is the 2 header bytes plus the 32 code bytes; the packet below has to have the
    // same size.
    context->block_align = 34;
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, 34);
    // The header is stored high byte first. For first 1024 and index 20 it is 0x0400 | 0x14 =
    // 0x0414, stored as 04 14. An index above 127 would spill into the predictor bits.
    const uint16_t header = (uint16_t(first) & 0xFF80) | index;
    packet->data[0] = uint8_t(header >> 8);
    packet->data[1] = uint8_t(header & 0xFF);
    std::memcpy(packet->data + 2, codes, 32);
    AVFrame* decoded = av_frame_alloc();
    std::vector<int16_t> pcm;
    // If either call fails, pcm stays empty and the caller's comparison with 64 samples fails.
    if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, decoded) == 0) {
        const auto* s = reinterpret_cast<const int16_t*>(decoded->extended_data[0]);
        pcm.assign(s, s + decoded->nb_samples);
    }
    av_frame_free(&decoded);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pcm;
}

std::vector<int16_t> VoiceDecode(ACHisiVioceDecoder& decoder, const std::vector<uint8_t>& frame) {
    int bytes = 0;
    const uint8_t* out = decoder.Decode(int(kFileCodecVoice), frame.data(), int(frame.size()),
                                        &bytes, 0, 0, nullptr);
    // An empty vector stands for a refused frame; an accepted one holds at least its first sample.
    if (!out) return {};
    const auto* s = reinterpret_cast<const int16_t*>(out);
    return std::vector<int16_t>(s, s + bytes / 2);
}

TEST(VoiceDecoderTest, MatchesIndependentImaAdpcmDecode) {
    // Frames of 18 words carry 32 code bytes: the header sample, then 64 more.
    // First samples have their low seven bits clear so both headers agree.
    struct Case {
        int16_t first;
        uint8_t index;
        uint32_t seed;
    };
    ACHisiVioceDecoder decoder;
    // The values near both ends of the 16-bit range and the index of 88 bring the decoder close to
    // its limits. It is not reset between cases, so state leaking from one frame into the next
    // would show as a mismatch.
    for (const Case& c : {Case{1024, 20, 1}, Case{-32000, 88, 2}, Case{0, 40, 3}, Case{32640, 5, 4},
                          Case{-128, 60, 5}}) {
        const auto frame = VoiceFrame(18, c.first, c.index, c.seed);
        const auto pcm = VoiceDecode(decoder, frame);
        ASSERT_EQ(pcm.size(), 65u);
        EXPECT_EQ(pcm[0], c.first);
        const std::vector<int16_t> tail(pcm.begin() + 1, pcm.end());
        EXPECT_EQ(tail, ImaQtDecode(c.first, c.index, frame.data() + 8)) << c.first;
    }
}

TEST(VoiceDecoderTest, KnownCodesByHand) {
    // Predictor 0, index 0 (step 7): code 7 adds 7/8 + 7 + 7/2 + 7/4 = 11 and
    // moves the index to 8 (step 16); code 0xF then subtracts 2 + 16 + 8 + 4.
    auto frame = VoiceFrame(3, 0, 0, 1);
    // The low nibble is decoded first, so 0xF7 means code 7, then code 0xF: 0 + 11 = 11, then 11 -
    // 30 = -19. The two code bytes give four samples after the header sample, five in all.
    frame[8] = 0xF7;
    frame[9] = 0x00;
    ACHisiVioceDecoder decoder;
    const auto pcm = VoiceDecode(decoder, frame);
    ASSERT_EQ(pcm.size(), 5u);
    EXPECT_EQ(pcm[1], 11);
    EXPECT_EQ(pcm[2], -19);
}

TEST(VoiceDecoderTest, StepIndexAbove88CountsAs88) {
    ACHisiVioceDecoder decoder;
    // Both frames share their codes and differ in the index byte alone. The IMA step table ends at
    // index 88, so 200 has to be limited before a lookup.
    auto high = VoiceFrame(20, 100, 200, 5);
    auto top = high;
    top[6] = 88;
    EXPECT_EQ(VoiceDecode(decoder, high), VoiceDecode(decoder, top));
}

TEST(VoiceDecoderTest, OversizeOrTruncatedFramesGiveNothing) {
    ACHisiVioceDecoder decoder;
    // A frame of n words gives 4n - 7 samples: 122 words give 481, the most accepted, and 123 give
    // 485.
    EXPECT_EQ(VoiceDecode(decoder, VoiceFrame(122, 0, 0, 1)).size(), 481u);
    EXPECT_TRUE(VoiceDecode(decoder, VoiceFrame(123, 0, 0, 1)).empty());  // 485 samples
    // The header still announces 40 words while one byte is missing, so the decoder has to check
    // the announced length against the size passed in.
    auto truncated = VoiceFrame(40, 0, 0, 1);
    truncated.resize(truncated.size() - 1);
    EXPECT_TRUE(VoiceDecode(decoder, truncated).empty());
    int bytes = 0;
    EXPECT_EQ(decoder.Decode(0, nullptr, 0, &bytes, 0, 0, nullptr), nullptr);
}

TEST(VoiceCodecTest, ResultCodes) {
    HI_VOICE_DecState state{};
    EXPECT_EQ(HI_VOICE_DecReset(nullptr, 35), HI_ERR_VOICE_NULL_STATE);
    EXPECT_EQ(HI_VOICE_DecReset(&state, 1), HI_ERR_VOICE_MODE);
    // `count` holds the room in `out`, in samples, on the way in and the number of samples written
    // on the way out.
    int16_t out[481];
    int count = 481;
    // A state never reset for mode 35 is refused.
    auto good = VoiceFrame(10, 0, 0, 1);
    EXPECT_EQ(HI_VOICE_DecodeFrame(&state, good.data(), out, &count), HI_ERR_VOICE_MODE);
    ASSERT_EQ(HI_VOICE_DecReset(&state, 35), HI_SUCCESS);

    struct Case {
        const char* name;
        uint8_t type, words;
        int count;
        uint32_t result;
    };
    // The codec function gets no buffer size, so the words byte is its only source for the frame's
    // length. One word is 2 bytes, less than the 4 that the first sample and index take up. Ten
    // words give 33 samples, so room for 32 is just too little.
    const Case cases[] = {
        {"audio frame", 0x01, 10, 481, HI_SUCCESS},
        {"other type bits ignored", 0x05, 10, 481, HI_SUCCESS},
        {"not an audio frame", 0x02, 10, 481, HI_ERR_VOICE_FRAME_TYPE},
        {"type 00", 0x00, 10, 481, HI_ERR_VOICE_FRAME_TYPE},
        {"no payload", 0x01, 0, 481, HI_ERR_VOICE_FRAME_LENGTH},
        {"shorter than its header", 0x01, 1, 481, HI_ERR_VOICE_FRAME_LENGTH},
        {"output too small", 0x01, 10, 32, HI_ERR_VOICE_NULL_OUTPUT},
    };
    for (const Case& c : cases) {
        auto frame = VoiceFrame(10, 0, 0, 2);
        frame[1] = c.type;
        frame[2] = c.words;
        // Set anew for each case, because a successful decode leaves 33 here.
        count = c.count;
        EXPECT_EQ(HI_VOICE_DecodeFrame(&state, frame.data(), out, &count), c.result) << c.name;
        if (c.result == HI_SUCCESS) {
            EXPECT_EQ(count, 33) << c.name;
        }
    }
    EXPECT_EQ(HI_VOICE_DecodeFrame(nullptr, good.data(), out, &count), HI_ERR_VOICE_NULL_STATE);
    EXPECT_EQ(HI_VOICE_DecodeFrame(&state, nullptr, out, &count), HI_ERR_VOICE_NULL_FRAME);
    EXPECT_EQ(HI_VOICE_DecodeFrame(&state, good.data(), nullptr, &count), HI_ERR_VOICE_NULL_OUTPUT);
    EXPECT_EQ(HI_VOICE_DecodeFrame(&state, good.data(), out, nullptr), HI_ERR_VOICE_NULL_OUTPUT);
}

}  // namespace
