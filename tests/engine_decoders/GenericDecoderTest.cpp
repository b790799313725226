#include <cstring>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "DecoderFixtures.h"
#include "container/FileCodec.h"
#include "container/LibavDemuxer.h"
#include "engine/ACADPCMDecoder.h"
#include "engine/AudioDecoders.h"
#include "engine/CodecSlotDecoder.h"
#include "engine/LibavAudioDecoder.h"
#include "engine/LibavStreamTable.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/SoundFixtures.h"

using namespace decoderfixtures;
namespace fs = std::filesystem;

namespace {

struct Decoded {
    std::vector<std::string> md5s;
    int width = 0;
    int height = 0;
};

// Every picture of the file's video stream as the engine's slot decoder
// gives it, the stream announced at `width` x `height` (0: its own size).
Decoded DecodeVideo(const fs::path& file, int width = 0, int height = 0) {
    LibavDemuxer demuxer;
    Decoded out;
    EXPECT_EQ(demuxer.Open(file.string()), kContainerOk) << file;
    const AVCodecParameters* par = demuxer.CodecParameters(demuxer.VideoStream());
    if (!par) return out;
    if (width == 0) width = par->width, height = par->height;
    CodecSlotDecoder decoder(0);
    decoder.SelectCodec(FileCodecForStream(par));
    std::vector<uint8_t> picture;
    auto take = [&] {
        out.width = decoder.PictureWidth();
        out.height = decoder.PictureHeight();
        picture.resize(size_t(out.width) * out.height * 3 / 2);
        decoder.CopyPicture(picture.data());
        out.md5s.push_back(Md5Hex(picture.data(), picture.size()));
    };
    MediaPacket packet;
    int key = 0;
    while (demuxer.ReadPacket(packet) == kContainerOk) {
        if (packet.stream_id != demuxer.VideoStream()) continue;
        if (decoder.Decode(0, packet.data, packet.size, &key, width, height)) take();
    }
    while (decoder.Drain(&key)) take();
    return out;
}

// Every sound packet of the file through the decoder the sound player would
// make for the stream's codec number: 8 kHz mono PCM.
std::vector<int16_t> DecodeSound(const fs::path& file) {
    LibavDemuxer demuxer;
    EXPECT_EQ(demuxer.Open(file.string()), kContainerOk) << file;
    const int32_t codec = FileCodecForStream(demuxer.CodecParameters(demuxer.AudioStream()));
    auto decoder = NewAudioDecoder(codec);
    EXPECT_NE(dynamic_cast<LibavAudioDecoder*>(decoder.get()), nullptr) << file;
    std::vector<int16_t> pcm;
    MediaPacket packet;
    while (decoder && demuxer.ReadPacket(packet) == kContainerOk) {
        if (packet.stream_id != demuxer.AudioStream()) continue;
        int bytes = 0;
        const uint8_t* out =
            decoder->Decode(codec, packet.data, packet.size, &bytes, 0, 0, nullptr);
        if (!out) continue;
        const auto* samples = reinterpret_cast<const int16_t*>(out);
        pcm.insert(pcm.end(), samples, samples + bytes / 2);
    }
    return pcm;
}

}  // namespace

// Codecs no designed decoder serves decode through libavcodec picture for
// picture as ffmpeg decodes them; H.264 of an MP4 reaches the designed
// decoder rewritten with start codes and decodes the same.
TEST(GenericDecoderTest, PicturesMatchFfmpegFrameMd5s) {
    const struct {
        fs::path file;
        bool designed;
    } cases[] = {
        {mediafixtures::Mpeg4AviFile(), false},
        {mediafixtures::Mp4File(), true},
        {mediafixtures::MakeMediaFile("hevc.mkv",
                                      "-f lavfi -i testsrc2=size=320x240:rate=25 -t 2"
                                      " -c:v libx265 -x265-params log-level=error"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const Decoded decoded = DecodeVideo(c.file);
        EXPECT_EQ(decoded.md5s, FrameMd5s(c.file));
        EXPECT_FALSE(decoded.md5s.empty());
        EXPECT_EQ(decoded.width, 320);
        LibavDemuxer demuxer;
        ASSERT_EQ(demuxer.Open(c.file.string()), kContainerOk);
        const int32_t codec = FileCodecForStream(demuxer.CodecParameters(demuxer.VideoStream()));
        EXPECT_EQ(codec == kFileCodecH264, c.designed);
        EXPECT_EQ(IsLibavStreamCodec(codec), !c.designed);
    }
}

// A picture larger than the size announced to the engine (whose buffers are
// sized from it) is scaled down into it, keeping its shape.
TEST(GenericDecoderTest, LargerPicturesAreScaledIntoTheAnnouncedSize) {
    const Decoded decoded = DecodeVideo(mediafixtures::Mpeg4AviFile(), 160, 120);
    ASSERT_EQ(decoded.md5s.size(), size_t(mediafixtures::kMediaPictures));
    EXPECT_EQ(decoded.width, 160);
    EXPECT_EQ(decoded.height, 120);
}

// IMA ADPCM of an AVI and AAC of an MP4 come out as the tone they hold, at
// the sound player's 8 kHz, for the whole four seconds.
TEST(GenericDecoderTest, SoundOfOtherCodecsIsTheToneAt8kHz) {
    const struct {
        fs::path file;
        double frequency;
    } cases[] = {{mediafixtures::Mpeg4AviFile(), 1000}, {mediafixtures::Mp4File(), 440}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const std::vector<int16_t> pcm = DecodeSound(c.file);
        EXPECT_NEAR(double(pcm.size()), 4.0 * LibavAudioDecoder::kOutputRate, 0.03 * 4 * 8000);
        EXPECT_GT(soundfixtures::PeakLevel(pcm), 2000);
        EXPECT_NEAR(soundfixtures::ToneFrequency(pcm), c.frequency, c.frequency * 0.02);
    }
}

// The designed codec numbers keep their decoders; a registered stream gets
// the generic one; a number nobody registered gets none.
TEST(GenericDecoderTest, DesignedNumbersKeepTheirDecoders) {
    AVCodecParameters* par = avcodec_parameters_alloc();
    const struct {
        AVCodecID id;
        int32_t designed;
    } cases[] = {
        {AV_CODEC_ID_H264, kFileCodecH264},        {AV_CODEC_ID_FLV1, kFileCodecFlv1},
        {AV_CODEC_ID_ADPCM_MS, kFileCodecAdpcmMs}, {AV_CODEC_ID_ADPCM_SWF, kFileCodecAdpcmSwf},
        {AV_CODEC_ID_MPEG4, kFileCodecNone},       {AV_CODEC_ID_ADPCM_IMA_WAV, kFileCodecNone},
        {AV_CODEC_ID_AAC, kFileCodecNone}};
    for (const auto& c : cases) {
        par->codec_id = c.id;
        const int32_t number = FileCodecForStream(par);
        if (c.designed != kFileCodecNone) {
            EXPECT_EQ(number, c.designed) << avcodec_get_name(c.id);
        } else {
            EXPECT_TRUE(IsLibavStreamCodec(number)) << avcodec_get_name(c.id);
            EXPECT_EQ(FindLibavStream(number)->Get()->codec_id, c.id);
        }
    }
    avcodec_parameters_free(&par);
    EXPECT_NE(dynamic_cast<ACADPCMDecoder*>(NewAudioDecoder(kFileCodecAdpcmMs).get()), nullptr);
    EXPECT_EQ(NewAudioDecoder(kFileCodecLibavLast), nullptr);
    EXPECT_EQ(NewAudioDecoder(kFileCodecAac), nullptr);
}
