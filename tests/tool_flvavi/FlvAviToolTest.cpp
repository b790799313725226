/*
 * Runs varrow-tool's decode, probe, packets and records commands on FLV and AVI files and checks
 * the JSON lines they print. Tool runs a command that must succeed and parses its output; tests
 * that expect a failure call RunCommand themselves to see the exit status and the error text. The
 * usual input is a six-second clip with key frames at 0, 2 and 4 seconds, and the expected counts
 * and times follow from that. The record tests take such an FLV apart, insert hand-built tags and
 * write it back before running the tool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture/AmfWriter.h"
#include "fixtures/AviFixtures.h"
#include "fixtures/FlvFixtures.h"
#include "fixtures/TestSupport.h"

namespace {

// Lines starting with '#' are dropped because ffmpeg's framemd5 output opens with a header of such
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// The JSON lines of a varrow-tool run that must succeed.
std::vector<nlohmann::json> Tool(const std::string& args) {
    std::string out;
    std::string cmd = (testsupport::BuildDir() / "varrow-tool").string() + " " + args;
    EXPECT_EQ(testsupport::RunCommand(cmd, &out), 0) << cmd;
    std::vector<nlohmann::json> lines;
    for (const auto& line : Lines(out)) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::vector<std::string> FfmpegVideoMd5s(const std::filesystem::path& file) {
    std::string out;
    testsupport::RunCommand(
        "ffmpeg -nostdin -v error -i '" + file.string() + "' -map 0:v:0 -f framemd5 -", &out);
    std::vector<std::string> md5s;
    // The hash is the last column and has a space before it, so the text after the last space is
    // the hash alone.
    for (const auto& line : Lines(out)) md5s.push_back(line.substr(line.rfind(' ') + 1));
    return md5s;
}

TEST(FlvAviTool, DecodeFlvVideoMatchesFfmpeg) {
    auto file = flvtest::MakeFlv("0,2,4", 6);
    auto lines = Tool("decode '" + file.string() + "' --stream 0");
    auto expected = FfmpegVideoMd5s(file);
    // Six seconds at 25 pictures a second make 150. The fixed number also keeps two equally short
    // or empty lists from passing, and the size check below must stop the test before expected is
    // indexed.
    ASSERT_EQ(lines.size(), 150u);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["md5"], expected[i]) << i;
        // Key frames two seconds apart are 50 pictures apart: 0, 50 and 100.
        EXPECT_EQ(lines[i]["key"], i % 50 == 0 ? 1 : 0) << i;
    }
}

TEST(FlvAviTool, ProbeReportsTheSameFieldsForFlvAndAvi) {
    testsupport::TempDir dir;
    // Channel 2 of a per-channel recording, by its name.
    auto flv = dir / "20260314081500_0001_02.flv";
    auto avi = dir / "20260314081500_0001_02.avi";
    std::filesystem::copy_file(flvtest::MakeFlv("0,2,4", 6), flv);
    std::filesystem::copy_file(avitest::MakeAvi("0,2,4", 6), avi);
    for (const auto& [file, container] : {std::pair{flv, "flv"}, std::pair{avi, "avi"}}) {
        SCOPED_TRACE(container);
        auto lines = Tool("probe '" + file.string() + "'");
        ASSERT_EQ(lines.size(), 1u);
        const auto& j = lines[0];
        EXPECT_EQ(j["container"], container);
        // The last picture starts at 5.96 s and lasts 40 ms, so six seconds is the least the
        // duration can be; the upper bound leaves half a second of slack.
        EXPECT_GE(j["duration_us"].get<int64_t>(), 6000000);
        EXPECT_LT(j["duration_us"].get<int64_t>(), 6500000);
        EXPECT_EQ(j["file_size"], std::filesystem::file_size(file));
        EXPECT_EQ(j["video"][0]["width"], 160);
        EXPECT_EQ(j["video"][0]["height"], 120);
        EXPECT_EQ(j["video"][0]["framerate"], 25);
        EXPECT_EQ(j["audio"].size(), 1u);
        // The mask has one bit per channel, counted from bit 0, so channel 2 alone is 1 << 1 = 2.
        EXPECT_EQ(j["channel_mask"], 2);
        // For these keys the test checks presence, not value.
        for (const char* key : {"start_time", "bitrate", "car"}) {
            EXPECT_TRUE(j.contains(key)) << key;
        }
    }
}

// Forward times in microseconds, a seek to the nearer key frame, and reverse
// reading from the last group of pictures, alike for both containers.
TEST(FlvAviTool, PacketsForwardSeekAndReverse) {
    for (const auto& file : {flvtest::MakeFlv("0,2,4", 6), avitest::MakeAvi("0,2,4", 6)}) {
        SCOPED_TRACE(file.string());
        auto forward = Tool("packets '" + file.string() + "'");
        std::vector<int64_t> video;
        for (const auto& j : forward) {
            if (j["type"] == "video") video.push_back(j["time_us"]);
        }
        ASSERT_EQ(video.size(), 150u);
        // At 25 pictures a second the step is 40000 microseconds, so the last picture, index 149,
        // is at 149 * 40000 = 5960000.
        EXPECT_EQ(video[1], 40000);
        EXPECT_EQ(video[149], 5960000);
        // 3.1 s lies between the key frames at 2 s and 4 s. The later one is nearer, 0.9 s against
        // 1.1 s, so a seek that could just step back would fail here by returning 2000000.
        auto seek = Tool("packets '" + file.string() + "' --seek 3.1 --limit 1");
        ASSERT_EQ(seek.size(), 1u);
        EXPECT_EQ(seek[0]["time_us"], 4000000);
        EXPECT_EQ(seek[0]["key"], 1);
        auto reverse = Tool("packets '" + file.string() + "' --reverse");
        // Key frames alone are collected, so this pins the order of the groups, last to first, and
        // not the order of pictures inside a group.
        std::vector<int64_t> starts;
        for (const auto& j : reverse) {
            if (j["type"] == "video" && j["key"] == 1) starts.push_back(j["time_us"]);
        }
        EXPECT_EQ(starts, (std::vector<int64_t>{4000000, 2000000, 0}));
    }
}

TEST(FlvAviTool, RecordsComeFromFlvDataTagsOnly) {
    flvtest::File file = flvtest::Parse(testsupport::ReadFile(flvtest::MakeFlv("0,2,4", 6)));
    // Two records go in with different tag types and values: 22.5 in a type 16 tag at 1200 ms and
    // 33.5 in a type 18 script tag at 1300 ms. One output line with 22.5 shows that the script tag
    // was passed over. The leading zero byte is built with a count because a plain "\0" literal
    // would convert to an empty string.
    flvtest::Insert(file, {16, 1200, std::string(1, '\0') + flvtest::Record("GPS", "lat", 22.5)});
    flvtest::Insert(file, {18, 1300, flvtest::Record("GPS", "lat", 33.5)});
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "rec.flv", flvtest::Join(file));
    auto lines = Tool("records '" + (dir / "rec.flv").string() + "'");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"], "GPS");
    EXPECT_EQ(lines[0]["time_ms"], 1200);
    EXPECT_EQ(lines[0]["values"]["lat"], 22.5);
}

// A car label written in the recorder's code page comes out as its text.
TEST(FlvAviTool, RecordsReadCarLabelsInTheCodePage) {
    fixture::AmfWriter gps;
    gps.String("GPS");
    gps.BeginEcmaArray(1);
    // The literal is split because a hex escape takes in every hex digit that follows, and the B
    // of the label would be read as part of \xC1. The expected labels below are split for the same
    // reason.
    gps.StringEntry("carInfo",
                    "\xD4\xC1"
                    "B12345");  // GBK
    gps.End();
    flvtest::File file = flvtest::Parse(testsupport::ReadFile(flvtest::MakeFlv("0,2,4", 6)));
    flvtest::Insert(file, {16, 1200, std::string(1, '\0') + gps.bytes()});
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "rec.flv", flvtest::Join(file));
    const std::string path = "'" + (dir / "rec.flv").string() + "'";
    // The same file is read twice, first with the default code page and then with an explicit one.
    // The labels are the UTF-8 bytes expected in the JSON.
    const struct {
        const char* option;
        const char* label;
    } cases[] = {
        {"",
         "\xE7\xB2\xA4"
         "B12345"},  // read as GB18030
        {" --code-page BIG5",
         "\xE5\x9F\xA1"
         "B12345"},  // the same bytes in Big5
    };
    for (const auto& c : cases) {
        auto lines = Tool("records " + path + c.option);
        ASSERT_EQ(lines.size(), 1u) << c.option;
        EXPECT_EQ(lines[0]["values"]["carInfo"], c.label) << c.option;
    }
    std::string out;
    // Called directly because Tool expects exit status 0; 2>&1 brings the error text into out.
    EXPECT_EQ(testsupport::RunCommand((testsupport::BuildDir() / "varrow-tool").string() +
                                          " records " + path + " --code-page klingon 2>&1",
                                      &out),
              1);
    EXPECT_NE(out.find("unknown code page: klingon"), std::string::npos) << out;
}

TEST(FlvAviTool, BadFilesFailWithOneLineNamingTheFile) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "junk.flv", "not a recording");
    testsupport::WriteFile(dir / "junk.avi", "not a recording");
    for (const char* name : {"junk.flv", "junk.avi"}) {
        for (const char* command : {"probe", "packets", "records"}) {
            std::string out;
            std::string path = (dir / name).string();
            int rc = testsupport::RunCommand((testsupport::BuildDir() / "varrow-tool").string() +
                                                 " " + command + " '" + path + "' 2>&1",
                                             &out);
            EXPECT_EQ(rc, 1) << command << " " << name;
            EXPECT_NE(out.find(path), std::string::npos) << out;
            // Both output streams are captured together, so a stray line on either one, or a
            // message without its newline, fails the count.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        }
    }
}

}  // namespace
