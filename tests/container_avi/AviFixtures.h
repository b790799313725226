#pragma once

#include <filesystem>
#include <string>

namespace avitest {

// An AVI made by ffmpeg's AVI muxer: 160x120 H.264 at 25 fps without
// B-frames, key frames only at the given seconds (e.g. "0,8,11"), and MS ADPCM
// sound at 8000 Hz. Cached under the build tree.
std::filesystem::path MakeAvi(const std::string& key_seconds, int seconds);

// The packets of a file as ffprobe lists them: "stream dts size K|_" lines.
std::string FfprobePackets(const std::filesystem::path& file);

}  // namespace avitest
