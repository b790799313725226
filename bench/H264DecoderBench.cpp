// ACH264Decoder against `ffmpeg -threads 4 -i STREAM -f null -` on the same
// D1, 720p and 1080p libx264 streams, in one run. Prints one JSON line per
// size: frames per second of both, their ratio and peak memory.
//   build/varrow-bench-h264 [frames]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include <nlohmann/json.hpp>

#include "engine/ACH264Decoder.h"

// Each size goes through the same steps: a test stream is taken from the build folder or encoded
// there, split into packets held in memory, decoded by the engine and then handed as a file to the
// ffmpeg command. Both sides keep their best run, which filters out runs slowed by other load. The
// engine has to go first, because the number of pictures it delivered is also the frame count used
// for ffmpeg's speed. Run collects a command's output through a pipe, while RunMeasured waits for
// the process itself to learn its memory peak.
extern char** environ;

namespace {

constexpr int kRuns = 3;  // best of

struct Size {
    const char* name;
    int width, height;
};

// Returns the command's standard output. A pipe that cannot be opened gives an empty string, and
// the exit status is dropped.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The name carries size and frame count, as in d1-500.h264, and an existing file is reused as it
// is. After a change to the encoder options, delete the old files or they stay in use.
std::filesystem::path Stream(const Size& size, int frames) {
    auto dir = std::filesystem::path(VARROW_BUILD_DIR) / "bench-fixtures";
    std::filesystem::create_directories(dir);
    auto path = dir / (std::string(size.name) + "-" + std::to_string(frames) + ".h264");
    if (!std::filesystem::exists(path)) {
        const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
        Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + dims +
            ":rate=25 -frames:v " + std::to_string(frames) +
            " -c:v libx264 -preset veryfast -bf 0 -g 25 -pix_fmt yuv420p -f h264 '" +
            path.string() + "'");
    }
    return path;
}

std::vector<std::vector<uint8_t>> Packets(const std::filesystem::path& file) {
    std::vector<std::vector<uint8_t>> packets;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return packets;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // Copied, because av_packet_unref gives up the packet's buffer before the next read.
        packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return packets;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Frames per second of the engine's decoder, best of kRuns.
double EngineFps(const std::vector<std::vector<uint8_t>>& packets, const Size& size, int* frames) {
    // One 4:2:0 picture, a luma plane plus two quarter-size chroma planes: 704 * 576 * 3 / 2 =
    // 608256 bytes for d1.
    std::vector<uint8_t> picture(size_t(size.width) * size.height * 3 / 2);
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A new decoder for each run, so no state carries over; it is built before the clock
        // starts.
        ACH264Decoder decoder;
        int pictures = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& p : packets) {
            // Reset before each call: a key still at -1 afterwards means that the packet gave no
            // picture.
            int key = -1;
            decoder.Decode(0, p.data(), int(p.size()), &key, size.width, size.height,
                           picture.data());
            pictures += key != -1;
        }
        // Pictures the decoder still holds after the last packet are counted, and fetching them is
        // part of the timed work.
        for (int key = -1; decoder.Drain(&key, picture.data()); key = -1) ++pictures;
        best = std::max(best, pictures / Seconds(start));
        *frames = pictures;
    }
    return best;
}

// Runs a shell command, its output into a file; returns the output and the
// command's peak resident memory.
std::string RunMeasured(const std::string& command, long* peak_kb) {
    const auto log = std::filesystem::temp_directory_path() / "varrow-bench-ffmpeg.log";
    const std::string line = command + " > '" + log.string() + "' 2>&1";
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
    pid_t pid;
    // posix_spawn returns an error number instead of setting -1. On failure *peak_kb keeps its
    // value.
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    // wait4 also reports the resource usage of this one child, which waitpid does not. The maximum
    // is kept across runs, so the caller passes in 0 to start a new measurement.
    wait4(pid, &status, 0, &usage);
    *peak_kb = std::max(*peak_kb, usage.ru_maxrss);
    std::string out = Run("cat '" + log.string() + "'");
    std::filesystem::remove(log);
    return out;
}

// Frames per second of the command line (its own wall time, without start-up), best of kRuns.
double FfmpegFps(const std::filesystem::path& file, int frames, long* peak_kb) {
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        const std::string out = RunMeasured(
            "ffmpeg -nostdin -benchmark -threads 4 -i '" + file.string() + "' -f null -", peak_kb);
        // The last match is taken, as ffmpeg prints its benchmark line at the end. With
        // "rtime=2.500s", atof starts after the 6 characters of the marker and stops at the "s";
        // 500 frames then give 200 per second. Output without the marker skips the run, and if no
        // run has it the result is 0.
        const auto at = out.rfind("rtime=");
        if (at == std::string::npos) continue;
        const double seconds = std::atof(out.c_str() + at + 6);
        if (seconds > 0) best = std::max(best, frames / seconds);
    }
    return best;
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 500;
    const Size sizes[] = {{"d1", 704, 576}, {"720p", 1280, 720}, {"1080p", 1920, 1080}};
    for (const Size& size : sizes) {
        const auto file = Stream(size, frames);
        const auto packets = Packets(file);
        int decoded = 0;
        const double engine = EngineFps(packets, size, &decoded);
        long ffmpeg_peak = 0;
        const double ffmpeg = FfmpegFps(file, decoded, &ffmpeg_peak);
        // PeakKb is the high-water mark of this process so far and cannot fall, so the value for a
        // later size also covers the earlier ones. The ffmpeg peak starts from 0 for each size.
        nlohmann::json line = {
            {"size", size.name},
            {"frames", decoded},
            {"engine_fps", std::round(engine * 10) / 10},
            {"ffmpeg_fps", std::round(ffmpeg * 10) / 10},
            {"ratio", ffmpeg > 0 ? std::round(engine / ffmpeg * 1000) / 1000 : 0},
            {"engine_peak_rss_kb", PeakKb()},
            {"ffmpeg_peak_rss_kb", ffmpeg_peak}};
        std::cout << line.dump() << std::endl;
    }
    return 0;
}
