#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Md5.h"

namespace decoderfixtures {

struct Packet {
    std::vector<uint8_t> data;
};

// An encoded stream made by the ffmpeg command line, cached under the build tree.
// `args` are the input, encoder and format arguments; `name` keys the cache.
std::filesystem::path MakeStream(const std::string& name, const std::string& args);
// Every packet of the file's first stream of that media type ("video" or "audio").
std::vector<Packet> ReadPackets(const std::filesystem::path& file, bool video);
// The MD5 column of `ffmpeg -f framemd5` for the file's first video stream.
std::vector<std::string> FrameMd5s(const std::filesystem::path& file);
// ffmpeg's decode of the file's first audio stream as signed 16-bit mono PCM.
std::vector<int16_t> FfmpegPcm(const std::filesystem::path& file);
using ::Md5Hex;

}  // namespace decoderfixtures
