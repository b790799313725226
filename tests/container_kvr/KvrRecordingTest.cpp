/*
 * Checks that H.264 pictures survive the way through KVR tags, judged by their bytes, their
 * decoded frames and their times. The first test cuts an ffmpeg stream into pictures, wraps them
 * with KvrBuilder and reads them back through the demuxer. The fixture tests share one recording
 * written before the first of them runs, and read it through the probe, the demuxer in both
 * directions and the command line tool. They need ffmpeg on the path and the tool in the build
 * directory.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "container/KvrDemuxer.h"
#include "container_kvr/KvrBuilder.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"

namespace {

using testsupport::RunCommand;

// framemd5 lines of the pictures the ffmpeg command line decodes from Annex B.
std::vector<std::string> DecodedFrames(const std::filesystem::path& h264) {
    std::string out;
    EXPECT_EQ(RunCommand("ffmpeg -v error -f h264 -i '" + h264.string() + "' -f framemd5 -", &out),
              0);
    std::vector<std::string> frames;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Lines starting with # are framemd5 headers. Only the last field, the hash, is kept, so
        // two streams compare by picture content and not by timestamps.
        if (!line.empty() && line[0] != '#') frames.push_back(line.substr(line.rfind(',') + 1));
    }
    return frames;
}

// Splits an Annex B stream made with access unit delimiters into pictures.
std::vector<std::string> AccessUnits(const std::string& stream) {
    // The explicit length is needed because the literal starts with zero bytes. It is a four-byte
    // start code and the header byte of an access unit delimiter.
    const std::string aud("\x00\x00\x00\x01\x09", 5);
    std::vector<std::string> units;
    size_t at = stream.find(aud);
    while (at != std::string::npos) {
        size_t next = stream.find(aud, at + aud.size());
        // For the last picture npos is passed on as the length, which makes substr take everything
        // up to the end.
        units.push_back(stream.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return units;
}

// An H.264 stream of the ffmpeg command line, put into KVR tags on two video
// streams, comes back out byte for byte and decodes to the same pictures.
TEST(KvrPayload, ConcatenatedVideoDecodesLikeTheEncodedStream) {
    testsupport::TempDir dir;
    const auto source = dir / "source.h264";
    // A fixed group of 10 with scene cuts off puts key frames at exactly pictures 0, 10 and 20,
    // which the tag flags below rely on. The inserted delimiters are what AccessUnits splits at.
    ASSERT_EQ(
        RunCommand(
            "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -frames:v 30 "
            "-c:v libx264 -g 10 -bf 0 -x264-params scenecut=0 -bsf:v h264_metadata=aud=insert "
            "-f h264 '" +
            source.string() + "'"),
        0);
    auto units = AccessUnits(testsupport::ReadFile(source));
    ASSERT_EQ(units.size(), 30u);

    // 0x45 is 2 << 5 | 1 << 2 | 1: two video streams with ids 0 and 1, one audio stream with id 2
    // and one data stream.
    KvrBuilder b(0x45);
    for (size_t i = 0; i < units.size(); ++i) {
        const uint8_t flags = i % 10 == 0 ? 0x10 : 0x20;
        // Both streams carry the same picture, one microsecond apart: picture 3 is written at
        // 300000 and 300001.
        for (uint32_t s = 0; s < 2; ++s)
            b.Video(static_cast<uint32_t>(i * 100000 + s), s, flags, units[i]);
        b.Audio(static_cast<uint32_t>(i * 100000 + 5), 2, 0x52, "sound");
    }
    const auto file = dir / "20150314081502_0001.kvr";
    testsupport::WriteFile(file, b.Bytes());

    KvrDemuxer demuxer;
    ASSERT_TRUE(demuxer.Open(file.string()));
    ASSERT_EQ(demuxer.ReadHeader(KvrHeaderForm::kOneByte), kContainerOk);
    std::map<int, std::string> video;
    KvrPacket p;
    while (demuxer.ReadPacket(&p) == kContainerOk) {
        // The bytes are copied at once because the demuxer reuses its buffer for the next packet.
        // The audio tags between the pictures must not end up in the video.
        if (p.stream_id < 2)
            video[p.stream_id].append(reinterpret_cast<const char*>(p.data), p.size);
    }
    const auto expected = DecodedFrames(source);
    ASSERT_EQ(expected.size(), 30u);
    for (auto& [id, bytes] : video) {
        SCOPED_TRACE(id);
        EXPECT_EQ(bytes, testsupport::ReadFile(source));
        const auto out = dir / ("stream" + std::to_string(id) + ".h264");
        testsupport::WriteFile(out, bytes);
        EXPECT_EQ(DecodedFrames(out), expected);
    }
}

// A four-channel recording of the fixture writer: the probe, every picture
// once in reverse, and the tool's JSON lines.
class KvrRecording : public testing::Test {
  protected:
    // The recording is made once for the whole suite, so the tests must only read it. It has to
    // fit in a single file, as they open just files[0].
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        fixture::RecordingSpec spec;
        spec.channels = 4;
        spec.seconds = 6;
        spec.video = {176, 144, 10, 10};
        spec.keepVideo = true;
        std::string error;
        ASSERT_TRUE(fixture::WriteKvrRecording(dir_->path(), spec, &written_, &error)) << error;
        ASSERT_EQ(written_.files.size(), 1u);
    }
    static void TearDownTestSuite() { delete dir_; }

    static inline testsupport::TempDir* dir_ = nullptr;
    static inline fixture::WrittenRecording written_;
};

TEST_F(KvrRecording, ProbeReportsTheFourChannels) {
    KvrInfo info;
    ASSERT_EQ(ProbeKvrInfo(written_.files[0], &info), kContainerOk);
    // One bit per channel: channels 0 to 3 give binary 1111.
    EXPECT_EQ(info.channel_mask, 0xFu);
    ASSERT_EQ(info.video.size(), 4u);
    EXPECT_EQ(info.video[0].width, 176);
    EXPECT_EQ(info.video[3].height, 144);
    EXPECT_EQ(info.video[1].frame_rate, 10);
    EXPECT_EQ(info.duration_us, 6000000);
}

TEST_F(KvrRecording, ForwardPayloadsAreTheEncodedStreamsAndReverseHasEachPictureOnce) {
    const std::string& path = written_.files[0];
    KvrDemuxer forward;
    ASSERT_TRUE(forward.Open(path));
    ASSERT_EQ(forward.ReadHeader(KvrHeaderFormFor(path, kPlaybackThreeByteName)), kContainerOk);
    std::map<int, std::string> video;
    std::set<std::pair<int, int64_t>> pictures;
    KvrPacket p;
    while (forward.ReadPacket(&p) == kContainerOk) {
        // With four channels, ids 0 to 3 are the video streams; higher ids hold no pictures.
        if (p.stream_id >= 4) continue;
        video[p.stream_id].append(reinterpret_cast<const char*>(p.data), p.size);
        pictures.insert({p.stream_id, p.pts});
    }
    ASSERT_EQ(video.size(), 4u);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(video[ch], written_.video[ch]) << ch;
    // The set merges equal pairs of stream and time, so the full count also proves that no picture
    // came twice.
    EXPECT_EQ(pictures.size(), static_cast<size_t>(4 * written_.videoFrames));

    KvrDemuxer reverse;
    ASSERT_TRUE(reverse.Open(path));
    ASSERT_EQ(reverse.OpenReverse(KvrHeaderFormFor(path, kPlaybackThreeByteName)), kContainerOk);
    // A multiset keeps repeats. Equal sets below show that no picture is missing or invented, and
    // the equal sizes then show that none was delivered twice.
    std::multiset<std::pair<int, int64_t>> backwards;
    int64_t first_time = -1;
    while (reverse.ReadPacketReverse(&p) == kContainerOk) {
        if (p.stream_id >= 4) continue;
        if (first_time < 0) first_time = p.pts;
        backwards.insert({p.stream_id, p.pts});
    }
    using Pictures = std::set<std::pair<int, int64_t>>;
    EXPECT_EQ(Pictures(backwards.begin(), backwards.end()), pictures);
    EXPECT_EQ(backwards.size(), pictures.size());
    EXPECT_EQ(first_time, 5000000);  // the last group of pictures comes first
}

// Runs the tool and parses each line of its standard output as a JSON value of its own; a line
// that is not JSON throws and fails the test. The exit status goes to the caller through `status`.
std::vector<nlohmann::json> ToolLines(const std::string& args, int* status) {
    std::string out;
    *status = RunCommand((testsupport::BuildDir() / "varrow-tool").string() + " " + args, &out);
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST_F(KvrRecording, ToolPrintsProbePacketsAndRecords) {
    // The quotes are for the shell that runs the command.
    const std::string path = "'" + written_.files[0] + "'";
    int status = 0;
    auto probe = ToolLines("probe " + path, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0]["container"], "kvr");
    EXPECT_EQ(probe[0]["channel_mask"], 15);
    EXPECT_EQ(probe[0]["video"].size(), 4u);
    EXPECT_EQ(probe[0]["file_size"], std::filesystem::file_size(written_.files[0]));

    auto seek = ToolLines("packets " + path + " --seek 3 --limit 5", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(seek.size(), 5u);
    EXPECT_EQ(seek[0]["type"], "video");
    EXPECT_EQ(seek[0]["key"], 1);
    // A key picture starts every second of this recording, so seeking to 3 lands exactly on
    // 3000000 and not on an earlier group.
    EXPECT_EQ(seek[0]["time_us"], 3000000);

    auto back = ToolLines("packets " + path + " --reverse --limit 1", &status);
    ASSERT_EQ(back.size(), 1u);

    auto records = ToolLines("records " + path, &status);
    ASSERT_EQ(status, 0);
    // The writer counts the records it puts in, so this catches both lost and repeated ones.
    EXPECT_EQ(static_cast<int64_t>(records.size()), written_.records);
    std::set<std::string> names;
    for (const auto& r : records) names.insert(r["name"]);
    EXPECT_EQ(names, (std::set<std::string>{"GPS", "GSensor", "otherSensors"}));
    auto gps =
        std::find_if(records.begin(), records.end(), [](auto& r) { return r["name"] == "GPS"; });
    EXPECT_TRUE((*gps)["values"].contains("lat"));
    EXPECT_TRUE((*gps)["values"].contains("carInfo"));

    // Seek targets that are no finite number of seconds in range are refused
    // (they once became undefined integers and read from the start).
    const std::string file = written_.files[0];
    for (const std::string& bad : std::vector<std::string>{
             "probe /no/such.kvr", "packets /etc/hostname", "packets --limit x",
             "packets '" + file + "' --seek 1e300", "packets '" + file + "' --seek nan",
             "packets '" + file + "' --seek inf", "packets '" + file + "' --seek -1"}) {
        std::string err;
        // The order of the redirections matters: standard error is first sent to the captured
        // output, then standard output is discarded. The other way round both would be lost.
        EXPECT_EQ(RunCommand((testsupport::BuildDir() / "varrow-tool").string() + " " + bad +
                                 " 2>&1 >/dev/null",
                             &err),
                  1)
            << bad;
        // A refusal prints exactly one line, counted by its newline.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

}  // namespace
