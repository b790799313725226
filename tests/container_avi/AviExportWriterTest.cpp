/*
 * Writes clips with AviExportWriter and reads them back with ffprobe, ffmpeg and AviDemuxer.
 * SourceChunks takes real H.264 packets from a generated AVI and can mix in synthetic sound
 * blocks; WriteClip passes them through Open, WritePacket and Close, and the tests then compare
 * the file with the chunks that went in. The remaining tests cover the time base chosen for each
 * kind of source, a path that cannot be opened and a writer destroyed while still open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "container/AviDemuxer.h"
#include "container/AviExportWriter.h"
#include "fixtures/AviFixtures.h"
#include "fixtures/TestSupport.h"

namespace {

// One packet to be written, or one read back. It owns its bytes, so it outlives the demuxer it
// came from.
struct Chunk {
    int stream;
    std::vector<uint8_t> bytes;
    bool key;
};

// One MS ADPCM mono block of 2036 bytes: predictor 0, delta 16, then nibbles.
std::vector<uint8_t> AdpcmBlock(uint8_t seed) {
    std::vector<uint8_t> block(2036, 0);
    // Low byte of the 16-bit little-endian delta. The two start samples in bytes 3 to 6 stay 0, so
    // the block header ends at byte 7.
    block[1] = 16;
    // The sum wraps at 256. Blocks with different seeds differ, so swapped sound blocks would be
    // noticed: seed 10 starts with 10 + 49 = 59, seed 20 with 69.
    for (size_t i = 7; i < block.size(); ++i) block[i] = static_cast<uint8_t>(seed + i * 7);
    return block;
}

// The video packets of an ffmpeg-made AVI, with a sound block after every
// tenth frame when with_audio is set.
std::vector<Chunk> SourceChunks(bool with_audio) {
    AviDemuxer avi;
    EXPECT_EQ(avi.Open(avitest::MakeAvi("0,2,4", 6).string()), kContainerOk);
    std::vector<Chunk> chunks;
    MediaPacket p;
    int frames = 0;
    while (avi.ReadPacket(p) == kContainerOk) {
        // The fixture's own sound is dropped; the sound in the result comes from AdpcmBlock.
        if (p.stream_id != avi.VideoStream()) continue;
        chunks.push_back({AviExportWriter::kVideoStream, {p.data, p.data + p.size}, p.key});
        // frames is counted only when sound is wanted, since && stops early otherwise. 150
        // pictures give 15 blocks with seeds 10, 20 up to 150, which all fit in a byte.
        if (with_audio && ++frames % 10 == 0) {
            chunks.push_back({AviExportWriter::kAudioStream, AdpcmBlock(uint8_t(frames)), true});
        }
    }
    return chunks;
}

// Requires each step to succeed. A failed ASSERT leaves this helper, and the writer's destructor
// then runs with the clip unfinished.
void WriteClip(const std::filesystem::path& path, const AviExportVideo& video,
               const std::vector<Chunk>& chunks) {
    AviExportWriter writer;
    ASSERT_EQ(writer.Open(path.string(), video), 0);
    EXPECT_EQ(writer.Path(), path.string());
    for (const Chunk& c : chunks) {
        ASSERT_EQ(writer.WritePacket(c.stream, c.bytes.data(), int(c.bytes.size()), c.key), 0);
    }
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_FALSE(writer.IsOpen());
}

// Returns what the command printed and fails the test, without stopping it, on a non-zero exit
// status.
std::string Output(const std::string& cmd) {
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(cmd, &out), 0) << cmd;
    return out;
}

size_t CountOf(const std::vector<Chunk>& chunks, int stream) {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Chunk& c : chunks) n += c.stream == stream;
    return n;
}

// The default sound description is 2036-byte MS ADPCM blocks of 4060 samples
// at 8000 Hz, which is the bit rate the header states.
TEST(AviExportWriter, WritesTheTwoStreamsThatFfprobeReadsBack) {
    testsupport::TempDir dir;
    auto clip = dir / "clip.avi";
    auto chunks = SourceChunks(true);
    WriteClip(clip, ExportVideoForKvr(160, 120, 15), chunks);

    std::string q = "ffprobe -v error -count_packets -of default=nw=1 -show_entries ";
    // nb_frames is the count stated in the header and nb_read_packets the count found by reading,
    // so the two together show that the header agrees with the data.
    EXPECT_EQ(Output(q +
                     "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_frames,"
                     "nb_read_packets -select_streams v '" +
                     clip.string() + "'"),
              "codec_name=h264\ncodec_tag_string=h264\nwidth=160\nheight=120\n"
              "r_frame_rate=15/1\nnb_frames=150\nnb_read_packets=150\n");
    // The bit rate follows from whole bytes per second: 2036 * 8000 / 4060 is 4011 after
    // truncation, and 4011 * 8 = 32088.
    EXPECT_EQ(Output(q +
                     "stream=codec_name,codec_tag,sample_rate,channels,bits_per_sample,bit_rate,"
                     "nb_read_packets -select_streams a '" +
                     clip.string() + "'"),
              "codec_name=adpcm_ms\ncodec_tag=0x0002\nsample_rate=8000\nchannels=1\n"
              "bits_per_sample=4\nbit_rate=32088\nnb_read_packets=" +
                  std::to_string(CountOf(chunks, 1)) + "\n");
    // Decodes both streams. Errors go to stderr, which is joined to stdout here, so empty output
    // means that nothing was reported.
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i '" + clip.string() + "' -f null - 2>&1"), "");
}

// Packets come back unchanged, in the order written (file order), with their
// key flags.
TEST(AviExportWriter, CopiesPacketsUnchangedInArrivalOrder) {
    testsupport::TempDir dir;
    auto clip = dir / "clip.avi";
    auto chunks = SourceChunks(true);
    WriteClip(clip, ExportVideoForAvi(160, 120, 1, 25), chunks);

    AviDemuxer back;
    ASSERT_EQ(back.Open(clip.string()), kContainerOk);
    EXPECT_EQ(back.Streams()[0].time_base_den, 25);
    // 150 pictures at 25 fps last 6 s.
    EXPECT_EQ(back.DurationUs(), 6000000);
    std::vector<std::pair<int64_t, Chunk>> read;
    MediaPacket p;
    while (back.ReadPacket(p) == kContainerOk) {
        // Keeps the file position next to each chunk, because the demuxer's delivery order need
        // not be the order in the file.
        read.push_back({p.pos, {p.stream_id, {p.data, p.data + p.size}, p.key}});
    }
    // Restores file order, so that index i means the same chunk in both lists.
    std::sort(read.begin(), read.end(), [](auto& a, auto& b) { return a.first < b.first; });
    ASSERT_EQ(read.size(), chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE("chunk " + std::to_string(i));
        EXPECT_EQ(read[i].second.stream, chunks[i].stream);
        EXPECT_EQ(read[i].second.key, chunks[i].key);
        EXPECT_EQ(read[i].second.bytes, chunks[i].bytes);
    }
}

TEST(AviExportWriter, ClipWithoutSoundKeepsAnEmptyAudioStream) {
    testsupport::TempDir dir;
    auto clip = dir / "quiet.avi";
    WriteClip(clip, ExportVideoForFlv(160, 120), SourceChunks(false));
    // The sound stream has to be listed even though no block was written to it.
    EXPECT_EQ(Output("ffprobe -v error -of csv=p=0 -show_entries stream=codec_type,r_frame_rate '" +
                     clip.string() + "'"),
              "video,25/1\naudio,0/0\n");
    AviDemuxer back;
    ASSERT_EQ(back.Open(clip.string()), kContainerOk);
    MediaPacket p;
    int audio = 0;
    while (back.ReadPacket(p) == kContainerOk) audio += p.stream_id == 1;
    EXPECT_EQ(audio, 0);
}

TEST(AviExportWriter, VideoTimeBaseBySourceKind) {
    // The cases with a zero rate or a 0/0 time base fall back to kDefaultExportFrameRate, while
    // 1001/30000 has to pass through unrounded.
    struct Case {
        AviExportVideo got;
        int num, den;
    } cases[] = {
        {ExportVideoForKvr(1, 1, 15), 1, 15},
        {ExportVideoForKvr(1, 1, 0), 1, kDefaultExportFrameRate},
        {ExportVideoForFlv(1, 1), 1, 25},
        {ExportVideoForAvi(1, 1, 1001, 30000), 1001, 30000},
        {ExportVideoForAvi(1, 1, 0, 0), 1, kDefaultExportFrameRate},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.time_base_num, c.num);
        EXPECT_EQ(c.got.time_base_den, c.den);
    }
}

TEST(AviExportWriter, UnwritablePathFailsAndLeavesNothingOpen) {
    testsupport::TempDir dir;
    AviExportWriter writer;
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_LT(writer.Open((dir / "no-such-folder" / "clip.avi").string(), ExportVideoForFlv(2, 2)),
              0);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(writer.Path().empty());
    uint8_t byte = 0;
    EXPECT_LT(writer.WritePacket(0, &byte, 1, true), 0);
    // Closing a writer that has nothing open counts as success.
    EXPECT_EQ(writer.Close(), 0);
}

// A writer dropped without Close still finishes the file.
TEST(AviExportWriter, DestructorWritesTheTrailer) {
    testsupport::TempDir dir;
    auto clip = dir / "dropped.avi";
    auto chunks = SourceChunks(false);
    {
        AviExportWriter writer;
        ASSERT_EQ(writer.Open(clip.string(), ExportVideoForFlv(160, 120)), 0);
        for (const Chunk& c : chunks)
            writer.WritePacket(c.stream, c.bytes.data(), int(c.bytes.size()), c.key);
    }
    // Has to run after the inner scope has ended, since the destructor at its closing brace
    // completes the header's frame count.
    EXPECT_EQ(
        Output("ffprobe -v error -of csv=p=0 -select_streams v -show_entries stream=nb_frames '" +
               clip.string() + "'"),
        "150\n");
}

}  // namespace
