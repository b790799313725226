/*
 * Runs varrow-tool's decode command as a separate process and compares its output with what ffmpeg
 * decodes from the same stream. Decode parses the tool's standard output into one JSON object per
 * line, FfmpegFrames parses ffmpeg's framemd5 table into size and hash pairs, and the tests match
 * the two lists by index. The input is either an AVI that AviFixture encodes once and keeps, or a
 * recording written to a temporary directory. The last test covers failures, which must give exit
 * status 1 and one line of error text.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"

namespace {

// The clip is encoded under a partial name and then renamed, so an encode cut short is not taken
// for the finished file on the next run. The partial name still ends in .avi because ffmpeg picks
// the container from the extension. Two seconds at 25 pictures a second give 50 pictures.
std::filesystem::path AviFixture() {
    auto path = testsupport::FixtureCacheDir() / "decode-tool.avi";
    if (!std::filesystem::exists(path)) {
        auto partial = testsupport::FixtureCacheDir() / "decode-tool.part.avi";
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=352x288:rate=25 "
            "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -c:v libx264 -bf 0 -g 12 "
            "-pix_fmt yuv420p -c:a adpcm_ms -ac 1 '" +
            partial.string() + "'";
        EXPECT_EQ(testsupport::RunCommand(command), 0);
        std::filesystem::rename(partial, path);
    }
    return path;
}

std::string Tool() {
    return (testsupport::BuildDir() / "varrow-tool").string();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// (size, md5) of each frame of one stream, as `ffmpeg -f framemd5` reports them.
std::vector<std::pair<long, std::string>> FfmpegFrames(const std::filesystem::path& file,
                                                       const std::string& map) {
    std::string out;
    testsupport::RunCommand(
        "ffmpeg -nostdin -loglevel error -i '" + file.string() + "' -map " + map + " -f framemd5 -",
        &out);
    std::vector<std::pair<long, std::string>> frames;
    for (const auto& line : Lines(out)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
        // A framemd5 row holds stream, dts, pts, duration, size and hash, so field 4 is the size
        // and field 5 the hash. stol skips the padding before the number, while substr(1) drops
        // the space before the hash.
        frames.emplace_back(std::stol(fields[4]), fields[5].substr(1));
    }
    return frames;
}

std::vector<nlohmann::json> Decode(const std::filesystem::path& file, int stream) {
    std::string out;
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that has a
    // result.
    EXPECT_EQ(
        testsupport::RunCommand(
            Tool() + " decode '" + file.string() + "' --stream " + std::to_string(stream), &out),
        0);
    std::vector<nlohmann::json> lines;
    for (const auto& line : Lines(out)) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(DecodeToolTest, VideoLinesMatchFfmpegFrameMd5s) {
    const auto file = AviFixture();
    const auto lines = Decode(file, 0);
    const auto expected = FfmpegFrames(file, "0:v:0");
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["index"], i);
        EXPECT_EQ(lines[i]["width"], 352);
        EXPECT_EQ(lines[i]["height"], 288);
        // The fixture's -g 12 puts key frames at 0, 12, 24, 36 and 48.
        EXPECT_EQ(lines[i]["key"], i % 12 == 0 ? 1 : 0) << i;
        EXPECT_EQ(lines[i]["md5"], expected[i].second) << i;
    }
}

TEST(DecodeToolTest, AudioLinesMatchFfmpegDecode) {
    const auto file = AviFixture();
    const auto lines = Decode(file, 1);
    const auto expected = FfmpegFrames(file, "0:a:0");
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // ffmpeg's size is in bytes of 16-bit mono sound, so 2000 bytes are 1000 samples.
        EXPECT_EQ(lines[i]["samples"], expected[i].first / 2) << i;
        EXPECT_EQ(lines[i]["md5"], expected[i].second) << i;
    }
}

TEST(DecodeToolTest, KvrStreamsMatchTheirSource) {
    // A two-channel KVR with MS ADPCM sound; the second channel's H.264 is
    // kept so ffmpeg can decode the same stream.
    testsupport::TempDir dir;
    fixture::RecordingSpec spec;
    spec.channels = 2;
    spec.seconds = 2;
    spec.video.width = 352;
    spec.video.height = 288;
    spec.audio = fixture::AudioCodec::MsAdpcm;
    spec.records = false;
    spec.keepVideo = true;
    fixture::WrittenRecording written;
    std::string error;
    ASSERT_TRUE(fixture::WriteKvrRecording(dir.path(), spec, &written, &error)) << error;
    const auto elementary = dir / "channel2.h264";
    testsupport::WriteFile(elementary, written.video[1]);

    const auto lines = Decode(written.files[0], 1);
    const auto expected = FfmpegFrames(elementary, "0:v:0");
    ASSERT_EQ(lines.size(), expected.size());
    ASSERT_EQ(int64_t(lines.size()), written.videoFrames);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]["md5"], expected[i].second) << i;

    const auto sound = Decode(written.files[0], spec.channels);  // audio ids follow the video ids
    // One audio stream was decoded but audioPackets covers both channels, hence the
    // multiplication.
    EXPECT_EQ(int64_t(sound.size()) * spec.channels, written.audioPackets);
    EXPECT_GT(sound.at(0)["samples"].get<int>(), 0);
}

TEST(DecodeToolTest, BadInputExitsOneWithOneLine) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "notes.txt", "hello");
    testsupport::WriteFile(dir / "broken.avi", "RIFF....not an avi");
    const std::string avi = AviFixture().string();
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"'" + (dir / "missing.avi").string() + "' --stream 0", "no such file"},
        {"'" + (dir / "notes.txt").string() + "' --stream 0", "cannot decode .txt files"},
        {"'" + (dir / "broken.avi").string() + "' --stream 0", "not a readable AVI file"},
        {"'" + avi + "' --stream 7", "no stream 7"},
    };
    for (const Case& c : cases) {
        std::string err;
        // The order of the redirections matters: standard error first takes over the captured
        // output, then standard output is discarded. Swapped, both would go to /dev/null and err
        // would stay empty.
        const int status =
            testsupport::RunCommand(Tool() + " decode " + c.args + " 2>&1 >/dev/null", &err);
        EXPECT_EQ(status, 1) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(Lines(err).size(), 1u) << err;
    }
}

}  // namespace
