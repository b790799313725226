/*
 * Builds test AVIs by running ffmpeg and lists packets by running ffprobe, throwing when a command
 * fails.
 */
#include "AviFixtures.h"

#include <stdexcept>

#include "fixtures/TestSupport.h"

namespace avitest {

std::filesystem::path MakeAvi(const std::string& key_seconds, int seconds) {
    std::string name = "avi-keys-" + key_seconds + "-" + std::to_string(seconds) + ".avi";
    // Commas become underscores: "0,2,4" with 6 seconds gives avi-keys-0_2_4-6.avi.
    for (char& c : name) {
        if (c == ',') c = '_';
    }
    auto path = testsupport::FixtureCacheDir() / name;
    if (std::filesystem::exists(path)) return path;
    // ffmpeg writes under another name, so a run that breaks off leaves nothing that the exists
    // check would take for a finished file. The name still ends in .avi, from which ffmpeg picks
    // the muxer.
    auto tmp = path.string() + ".tmp.avi";
    std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=r=8000 -t " +
        std::to_string(seconds) +
        " -c:v libx264 -preset ultrafast -bf 0 -g 100000 -x264-params scenecut=0"
        " -force_key_frames " +
        key_seconds + " -c:a adpcm_ms -ac 1 -ar 8000 '" + tmp + "'";
    if (testsupport::RunCommand(cmd) != 0) throw std::runtime_error("ffmpeg failed: " + cmd);
    std::filesystem::rename(tmp, path);
    return path;
}

std::string FfprobePackets(const std::filesystem::path& file) {
    std::string out;
    std::string cmd =
        "ffprobe -v error -show_entries packet=stream_index,dts,size,flags -of csv=p=0 '" +
        file.string() + "'";
    if (testsupport::RunCommand(cmd, &out) != 0) throw std::runtime_error("ffprobe failed");
    return out;
}

}  // namespace avitest
