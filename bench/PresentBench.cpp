// Cost of presenting one decoded picture in a 480 x 270 window on each
// drawing path, for D1, 720p and 1080p, against the FFmpeg command line
// scaling the same stream (`-vf scale=480:270:flags=bicubic`, its cost taken
// as the difference to the same run without the filter); and the CPU used by
// twelve paused channel slots. Prints one JSON object per line.
//
// Usage: varrow-bench-present [pictures per size, default 30]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ACH264Decoder.h"
#include "engine/ACMovieFilter.h"
#include "engine/EngineSettings.h"
#include "engine/ImplACVirtualMovie.h"
#include "engine/ReaderRunEvents.h"
#include "engine/VideoSink.h"
#include "fixture/H264Encoder.h"

namespace {

// MakeStream prepares the input of both measurements: it encodes a test clip, writes it to a
// temporary file for ffmpeg and decodes it into memory for the engine's view. BenchPresent times
// the drawing alone, by the CPU time of the calling thread, once per show mode, and sets it
// against the CPU time that scaling adds to an ffmpeg run. BenchPaused feeds the encoded frames
// through a whole ACMovieFilter instead and takes the CPU time of the entire process, so that work
// on other threads counts as well.
constexpr ClientSize kWindow{480, 270};

// CPU time of the calling thread only: time spent asleep or waiting is left out, and so is work
// done by other threads.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of all threads of the process, user and system, in milliseconds.
double ProcessCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](timeval t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// User + system CPU seconds of an ffmpeg run, from its -benchmark line.
double FfmpegCpuMs(const std::string& input, const std::string& filter) {
    // ffmpeg logs to standard error, which popen does not capture, hence the redirection.
    const std::string cmd = "ffmpeg -hide_banner -nostdin -benchmark -threads 1 -i '" + input +
                            "' " + filter + " -f null - 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    // A negative utime marks that no benchmark line has been seen; the function then returns -1,
    // as it does when the pipe cannot be opened.
    double utime = -1, stime = 0;
    while (fgets(line, sizeof line, pipe)) {
        const char* u = std::strstr(line, "utime=");
        const char* s = std::strstr(line, "stime=");
        if (u) utime = std::atof(u + 6);
        if (s) stime = std::atof(s + 6);
    }
    pclose(pipe);
    // The line gives seconds: utime=1.200s and stime=0.100s become 1300 ms.
    return utime < 0 ? -1 : (utime + stime) * 1e3;
}

// The same clip in three forms: the file for ffmpeg, the encoded frames for the filter and the
// decoded pictures for the view. Everything stays in memory, and 30 pictures of 1920 x 1080 alone
// take about 93 MB.
struct Stream {
    std::string path;
    std::vector<fixture::EncodedFrame> frames;
    std::vector<std::vector<uint8_t>> pictures;
};

// Ends the program if the clip cannot be encoded. The file is left on disk for the caller, since
// ffmpeg reads it later.
Stream MakeStream(const fixture::VideoFormat& format, int count) {
    Stream s;
    std::string error;
    if (!fixture::EncodeTestStream(format, 1, 0, count, s.frames, &error)) {
        std::fprintf(stderr, "cannot encode the test stream: %s\n", error.c_str());
        std::exit(1);
    }
    s.path = (std::filesystem::temp_directory_path() /
              ("varrow-bench-" + std::to_string(format.height) + ".h264"))
                 .string();
    std::ofstream out(s.path, std::ios::binary);
    for (const auto& f : s.frames)
        out.write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
    out.close();

    ACH264Decoder decoder;
    const size_t size = static_cast<size_t>(format.width) * format.height * 3 / 2;
    std::vector<uint8_t> picture(size);
    // Stores a copy, because the next Decode or Drain writes into the same buffer.
    auto keep = [&] { s.pictures.push_back(picture); };
    for (const auto& f : s.frames) {
        int key = -1;
        decoder.Decode(0, reinterpret_cast<const uint8_t*>(f.data.data()),
                       static_cast<int>(f.data.size()), &key, format.width, format.height,
                       picture.data());
        if (key != -1) keep();
    }
    // Pictures still inside the decoder after the last frame; here Drain's return value alone
    // decides whether there is one.
    for (int key = 0; decoder.Drain(&key, picture.data());) keep();
    return s;
}

// Milliseconds of thread CPU per picture shown (each a new picture, so no
// repaint shortcut).
double PresentMs(const Stream& s, const fixture::VideoFormat& format, int mode, int rounds) {
    // Declared before the view, so the sink is destroyed after the view that was given a pointer
    // to it.
    NullVideoSink sink(kWindow);
    ImplACVirtualMovie view;
    view.SetShowMode(mode);
    view.SetWindow(&sink);
    // Runs on through the warm-up and all rounds, so no two calls share a timestamp even though
    // the same pictures come round again.
    int64_t timestamp = 1;
    for (const auto& p : s.pictures)
        view.ShowFrame(p.data(), timestamp++, format.width, format.height, 0);  // warm-up
    const double start = ThreadCpuMs();
    for (int r = 0; r < rounds; ++r)
        for (const auto& p : s.pictures)
            view.ShowFrame(p.data(), timestamp++, format.width, format.height, 0);
    // The mean over all timed calls: 3 rounds of 30 pictures divide by 90.
    return (ThreadCpuMs() - start) / (rounds * static_cast<double>(s.pictures.size()));
}

void BenchPresent(const char* name, const fixture::VideoFormat& format, int count) {
    const Stream s = MakeStream(format, count);
    const int rounds = 3;
    const double direct = PresentMs(s, format, ImplACVirtualMovie::kShowDirect, rounds);
    const double gdi = PresentMs(s, format, ImplACVirtualMovie::kShowGdi, rounds);
    const double with_scale = FfmpegCpuMs(s.path, "-vf scale=480:270:flags=bicubic");
    const double without = FfmpegCpuMs(s.path, "");
    // Both runs decode the same file, so the difference leaves the cost of the filter: 1500 ms
    // with it and 1200 ms without it, over 30 pictures, make 10 ms each. In the ratios printed
    // below, a value under 1 means that the engine's path took less CPU.
    const double ffmpeg = (with_scale - without) / static_cast<double>(s.pictures.size());
    std::printf(
        "{\"bench\":\"present\",\"size\":\"%s\",\"pictures\":%zu,\"yuy2_path_ms\":%.3f,\"rgb_path_"
        "ms\":%.3f,"
        "\"ffmpeg_scale_ms\":%.3f,\"ffmpeg_decode_and_scale_ms\":%.3f,\"yuy2_ratio\":%.2f,\"rgb_"
        "ratio\":%.2f}\n",
        name, s.pictures.size(), direct, gdi, ffmpeg, with_scale / s.pictures.size(),
        direct / ffmpeg, gdi / ffmpeg);
    // Only now, as both ffmpeg runs read the file.
    std::filesystem::remove(s.path);
}

// Twelve slots with a D1 picture each, frozen (paused): each repaints every
// 200 ms. CPU of the whole process over a few seconds, as % of one core.
void BenchPaused() {
    const fixture::VideoFormat format = fixture::VideoFormat::D1();
    const Stream s = MakeStream(format, 3);
    ReaderRunEvents runs;
    runs.For(RecordingContainer::Kvr).Set();
    FixedEngineSettings settings;
    std::vector<std::unique_ptr<NullVideoSink>> sinks;
    ACParam param;
    param.channel_count = ACParam::kSlots;
    for (int slot = 0; slot < ACParam::kSlots; ++slot) {
        // The parameter block gets plain pointers, while the vector keeps ownership. It is
        // declared before the filter and so outlives it.
        sinks.push_back(std::make_unique<NullVideoSink>(kWindow));
        param.windows[slot] = sinks.back().get();
    }
    ACMovieFilter filter(runs, &settings);
    filter.InitFilter(&param);
    filter.CurDTS(1'000'000, 0, 16, false);
    for (int slot = 0; slot < ACParam::kSlots; ++slot)
        for (size_t i = 0; i < s.frames.size(); ++i) {
            const auto& f = s.frames[i];
            // The same frame is offered again every millisecond until InputData accepts it, so no
            // frame is skipped. The times are 40, 80 and 120 ms for the three frames, which is 25
            // pictures a second.
            while (!filter.InputData(
                slot, 28, 40 * (i + 1), reinterpret_cast<const uint8_t*>(f.data.data()),
                static_cast<int>(f.data.size()), format.width, format.height, 0))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    // The pauses before and after PushFrame keep the feeding and first drawing of the slots out of
    // the five measured seconds.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    filter.PushFrame(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu0 = ProcessCpuMs();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double cpu = ProcessCpuMs() - cpu0;
    // Measured rather than taken as 5000 ms, because a sleep may last longer than asked. 50 ms of
    // CPU in 5000 ms of wall time is 1 percent.
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    // Counts from the creation of the sinks, so pictures shown before the measured span are
    // included.
    uint64_t shown = 0;
    for (const auto& sink : sinks) shown += sink->Presented();
    filter.FinalFilter();
    std::printf(
        "{\"bench\":\"paused_slots\",\"slots\":12,\"cpu_percent_of_one_core\":%.2f,\"target\":2.0,"
        "\"pictures_presented\":%llu}\n",
        100.0 * cpu / wall, static_cast<unsigned long long>(shown));
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 30;
    fixture::VideoFormat d1 = fixture::VideoFormat::D1();
    // Widens the preset to match the 720x576 label; BenchPaused takes the preset unchanged.
    d1.width = 720;
    BenchPresent("D1 720x576", d1, count);
    BenchPresent("720p", fixture::VideoFormat::Hd720(), count);
    BenchPresent("1080p", fixture::VideoFormat::Hd1080(), count);
    BenchPaused();
    std::printf("{\"bench\":\"peak_memory\",\"max_rss_kb\":%ld}\n", PeakRssKb());
    return 0;
}
