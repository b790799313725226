#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/AviFixtures.h"
#include "fixtures/FlvFixtures.h"
#include "fixtures/TestSupport.h"

namespace {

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
    for (const auto& line : Lines(out)) md5s.push_back(line.substr(line.rfind(' ') + 1));
    return md5s;
}

TEST(FlvAviTool, DecodeFlvVideoMatchesFfmpeg) {
    auto file = flvtest::MakeFlv("0,2,4", 6);
    auto lines = Tool("decode '" + file.string() + "' --stream 0");
    auto expected = FfmpegVideoMd5s(file);
    ASSERT_EQ(lines.size(), 150u);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["md5"], expected[i]) << i;
        EXPECT_EQ(lines[i]["key"], i % 50 == 0 ? 1 : 0) << i;
    }
}

}  // namespace
