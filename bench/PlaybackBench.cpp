// Playback benchmarks' helper. Prints one JSON object per run.
//
//   varrow-bench-playback make DIR CHANNELS d1|720p|1080p SECONDS
//       writes a KVR recording (GOP 25, voice sound, records) under DIR and
//       each channel's H.264 elementary stream beside it (DIR/chN.h264)
//   varrow-bench-playback realtime FILE SECONDS [reverse] [POSITION]
//       plays FILE for SECONDS (at speed position POSITION, 4 = x1, 0 = 1/16,
//       8 = x16; backwards with `reverse`): pictures shown per picture due,
//       recording time per wall second against the speed, the
//       inter-channel skew sampled every 10 ms (median, p99, max), CPU and
//       peak memory
//   varrow-bench-playback seek FILE COUNT
//       COUNT seeks to random whole seconds (fixed seed) while playing at x1:
//       time from the request to a picture of the new position in every slot

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture/KvrRecording.h"
#include "playback/HeadlessPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int Make(const std::string& dir, int channels, const std::string& size, double seconds) {
    fixture::RecordingSpec spec;
    spec.channels = channels;
    spec.seconds = seconds;
    spec.video = size == "1080p"  ? fixture::VideoFormat::Hd1080()
                 : size == "720p" ? fixture::VideoFormat::Hd720()
                                  : fixture::VideoFormat::D1();
    spec.keepVideo = true;
    fixture::WrittenRecording written;
    std::string error;
    if (!fixture::WriteKvrRecording(dir, spec, &written, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    nlohmann::json streams = nlohmann::json::array();
    for (size_t c = 0; c < written.video.size(); ++c) {
        const std::string path = dir + "/ch" + std::to_string(c + 1) + ".h264";
        std::ofstream(path, std::ios::binary) << written.video[c];
        streams.push_back(path);
    }
    std::printf("%s\n", nlohmann::json{{"kvr", written.files.at(0)},
                                       {"frames", written.videoFrames},
                                       {"streams", streams}}
                            .dump()
                            .c_str());
    return 0;
}

HeadlessPlayer::Options Silent() {
    HeadlessPlayer::Options o;
    o.sound = false;
    return o;
}

// Plays FILE for SECONDS at speed position `position` (4: x1), forwards or
// backwards. Pictures due are those of the span each slot covered (one per
// 40 ms, or one key frame a second where only key frames are fed); the pace
// is the recording time slot 0 covered per wall second from its first
// picture on, against the nominal speed.
int RealTime(const std::string& file, int seconds, bool reverse, int position) {
    HeadlessPlayer headless(Silent());
    headless.Core().SetSpeedPosition(position);
    const double cpu0 = CpuSeconds();
    const Clock::time_point start = Clock::now();
    headless.Core().PlayKvr(file, -1, reverse);
    std::vector<double> skews;
    double first_wall_ms = -1;
    int64_t first_shown = 0, last_shown = 0;
    double last_wall_ms = 0;
    while (MsSince(start) < seconds * 1000.0) {
        int64_t low = INT64_MAX, high = INT64_MIN;
        int playing = 0;
        for (int s = 0; s < kPlaybackSlots; ++s) {
            int64_t t;
            if (!headless.Window(s).Latest(&t)) continue;
            ++playing;
            low = std::min(low, t);
            high = std::max(high, t);
        }
        int64_t t0;
        if (headless.Window(0).Latest(&t0)) {
            if (first_wall_ms < 0) {
                first_wall_ms = MsSince(start);
                first_shown = t0;
            }
            last_shown = t0;
            last_wall_ms = MsSince(start);
        }
        if (playing >= 2) skews.push_back(double(high - low));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double wall = MsSince(start) / 1000;
    const double cpu = CpuSeconds() - cpu0;
    const bool keys_only = position >= 6;
    const int64_t spacing = keys_only ? 1000 : 40;
    size_t shown = 0, due = 0;
    int slot_count = 0;
    for (const HeadlessPlayer::SlotStats& s : headless.Stats()) {
        shown += s.shown;
        due += size_t((s.last_ms - s.first_ms) / spacing + 1);
        ++slot_count;
    }
    const double speed = double(1 << position) / 16;
    const double pace = last_wall_ms > first_wall_ms
                            ? double(last_shown - first_shown) / (last_wall_ms - first_wall_ms)
                            : 0.0;
    std::printf("%s\n", nlohmann::json{{"slots", slot_count},
                                       {"reverse", reverse},
                                       {"speed", speed},
                                       {"wall_s", wall},
                                       {"shown", shown},
                                       {"due", due},
                                       {"shown_ratio", due ? double(shown) / double(due) : 0.0},
                                       {"pace", pace},
                                       {"pace_ratio", pace / speed},
                                       {"skew_median_ms", Percentile(skews, 0.5)},
                                       {"skew_p99_ms", Percentile(skews, 0.99)},
                                       {"skew_max_ms", Percentile(skews, 1.0)},
                                       {"cpu_cores", cpu / wall},
                                       {"peak_rss_kib", PeakKiB()}}
                            .dump()
                            .c_str());
    return 0;
}

// Whether every slot that plays has shown a picture in [from_ms, from_ms + 1000).
bool AllAt(HeadlessPlayer& headless, int slot_count, int64_t from_ms) {
    for (int s = 0; s < slot_count; ++s) {
        int64_t t;
        if (!headless.Window(s).Latest(&t) || t < from_ms || t >= from_ms + 1000) return false;
    }
    return true;
}

int Seek(const std::string& file, int count) {
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    player.PlayKvr(file);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int slot_count = 0;
    for (int s = 0; s < kPlaybackSlots; ++s) {
        int64_t t;
        if (headless.Window(s).Latest(&t)) slot_count = s + 1;
    }
    std::mt19937 random(1);
    std::uniform_int_distribution<int> second(2, 50);
    std::vector<double> times;
    int missed = 0;
    for (int i = 0; i < count; ++i) {
        const int target = second(random);
        const Clock::time_point start = Clock::now();
        player.SeekToSecond(target);
        while (!AllAt(headless, slot_count, int64_t{target} * 1000) && MsSince(start) < 3000)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (AllAt(headless, slot_count, int64_t{target} * 1000))
            times.push_back(MsSince(start));
        else
            ++missed;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::printf("%s\n", nlohmann::json{{"slots", slot_count},
                                       {"seeks", count},
                                       {"missed", missed},
                                       {"median_ms", Percentile(times, 0.5)},
                                       {"p90_ms", Percentile(times, 0.9)},
                                       {"max_ms", Percentile(times, 1.0)}}
                            .dump()
                            .c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 5 && a[0] == "make") return Make(a[1], std::stoi(a[2]), a[3], std::stod(a[4]));
    if (a.size() >= 3 && a.size() <= 5 && a[0] == "realtime") {
        bool reverse = false;
        int position = 4;
        for (size_t i = 3; i < a.size(); ++i) {
            if (a[i] == "reverse")
                reverse = true;
            else
                position = std::stoi(a[i]);
        }
        return RealTime(a[1], std::stoi(a[2]), reverse, std::clamp(position, 0, 8));
    }
    if (a.size() == 3 && a[0] == "seek") return Seek(a[1], std::stoi(a[2]));
    std::fprintf(stderr,
                 "usage: varrow-bench-playback make DIR CHANNELS d1|720p|1080p SECONDS\n"
                 "       varrow-bench-playback realtime FILE SECONDS [reverse] [POSITION]\n"
                 "       varrow-bench-playback seek FILE COUNT\n");
    return 2;
}
