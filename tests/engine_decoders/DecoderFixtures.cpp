/*
 * Makes encoded test streams and the reference results that decoders are checked against. The path
 * returned by MakeStream goes to ReadPackets for the decoder's input and to FrameMd5s or FfmpegPcm
 * for ffmpeg's own decode of the same file. The first two throw on failure; the last two ignore
 * ffmpeg's exit status, so a failed run shows up as an empty or short result.
 */
#include "DecoderFixtures.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
}

#include "fixtures/TestSupport.h"

namespace decoderfixtures {

std::filesystem::path MakeStream(const std::string& name, const std::string& args) {
    auto path = testsupport::FixtureCacheDir() / name;
    // The name alone decides a hit: changed `args` need a new name, or the old file is returned.
    if (std::filesystem::exists(path)) return path;
    auto partial = path;
    // ffmpeg writes to a temporary name, so an interrupted run leaves no half-written file to be
    // taken as cached. The ending hides the format, so `args` must give it with -f.
    partial += ".part";
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y " + args + " '" + partial.string() + "'";
    if (testsupport::RunCommand(command) != 0)
        throw std::runtime_error("ffmpeg failed: " + command);
    std::filesystem::rename(partial, path);
    return path;
}

std::vector<Packet> ReadPackets(const std::filesystem::path& file, bool video) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + file.string());
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO,
                                           -1, -1, nullptr, 0);
    std::vector<Packet> packets;
    AVPacket* packet = av_packet_alloc();
    // A negative index means no such stream, and the result is empty.
    while (stream >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream)
            packets.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size)});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return packets;
}

std::vector<std::string> FrameMd5s(const std::filesystem::path& file) {
    std::string out;
    testsupport::RunCommand("ffmpeg -nostdin -loglevel error -i '" + file.string() +
                                "' -map 0:v:0 -pix_fmt yuv420p -f framemd5 -",
                            &out);
    std::vector<std::string> md5s;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The hash is the last column, after a comma and a space.
        md5s.push_back(line.substr(line.rfind(',') + 2));
    }
    return md5s;
}

std::vector<int16_t> FfmpegPcm(const std::filesystem::path& file) {
    std::string out;
    testsupport::RunCommand("ffmpeg -nostdin -loglevel error -i '" + file.string() +
                                "' -map 0:a:0 -f s16le -acodec pcm_s16le -",
                            &out);
    std::vector<int16_t> pcm(out.size() / 2);
    // The bytes are little-endian and are copied as they are, which relies on a little-endian
    // host.
    std::memcpy(pcm.data(), out.data(), pcm.size() * 2);
    return pcm;
}

}  // namespace decoderfixtures
