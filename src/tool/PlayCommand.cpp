#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/RecordingName.h"
#include "playback/HeadlessPlayer.h"
#include "tool/ToolCommand.h"

namespace {

constexpr int kPlayToEndLimitMs =
    30 * 60 * 1000;  // a run without --seconds stops after this at the latest
constexpr int kFirstPictureLimitMs = 10000;  // --step: the recording shows its first picture
constexpr int kStepLimitMs = 2000;           // --step: one step shows its picture
constexpr int kStepPollMs = 2;
constexpr int kRepaintMs = 250;  // --step: a paused window repaints its picture within this
constexpr int kSettleMs = 200;   // --step: the player comes to rest before the next command

struct PlayOptions {
    std::vector<std::string> files;
    int speed = kNormalSpeedPosition;
    bool reverse = false;
    int seek = -1;
    double seconds = 0;
    bool untimed = false;
    bool second_play = false;
    int steps = 0;
    std::vector<int> closed_slots;
};

// The slot whose pictures show that the player moved: the first one with a file.
int WatchedSlot(const std::array<std::string, kPlaybackSlots>& files) {
    for (int slot = 0; slot < kPlaybackSlots; ++slot)
        if (!files[slot].empty()) return slot;
    return 0;
}

bool WaitForShown(const ShownPicturesSink& window, size_t count, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (window.ShownCount() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepPollMs));
    }
    return true;
}

// Waits until the window shows a picture other than `shown`.
bool WaitForOther(const ShownPicturesSink& window, int64_t shown, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (int64_t t = shown; window.Latest(&t), t == shown;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepPollMs));
    }
    return true;
}

// Waits until no slot with a file has shown a new picture for kSettleMs.
void WaitForRest(HeadlessPlayer& headless, const std::array<std::string, kPlaybackSlots>& files,
                 int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // By the latest picture, not the count: a paused window repaints its
    // picture every so often.
    auto latest = [&] {
        std::array<int64_t, kPlaybackSlots> at{};
        for (int slot = 0; slot < kPlaybackSlots; ++slot)
            if (!files[slot].empty()) headless.Window(slot).Latest(&at[slot]);
        return at;
    };
    for (auto at = latest(); std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
        const auto now = latest();
        if (now == at) return;
        at = now;
    }
}

// Pauses at the first picture shown (of the recording, or of the --seek
// second) and steps `steps` times, each once the one before has shown its
// picture. The paused picture and what the steps showed are reported.
void StepThrough(HeadlessPlayer& headless, const std::array<std::string, kPlaybackSlots>& files,
                 int steps) {
    ShownPicturesSink& window = headless.Window(WatchedSlot(files));
    if (!WaitForShown(window, 1, kFirstPictureLimitMs)) return;
    headless.Core().Pause();
    // The pictures come to rest (a slot behind the clock first shows the
    // picture the pause stands on); the ones played up to then do not count.
    WaitForRest(headless, files, kStepLimitMs);
    for (int slot = 0; slot < kPlaybackSlots; ++slot) headless.Window(slot).Clear();
    // The paused picture, repainted, is the first one reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRepaintMs));
    for (int i = 0; i < steps && !headless.ReaderGaveUp(); ++i) {
        int64_t before = 0;
        window.Latest(&before);
        headless.Core().Step();
        if (!WaitForOther(window, before, kStepLimitMs)) return;  // the file ended
    }
}

// The slot of a per-channel file: the channel its name carries, else its place on the command line.
int SlotOfFile(const std::string& path, RecordingContainer family, int index) {
    RecordingName name;
    const std::string base = std::filesystem::path(path).filename().string();
    if (ParseRecordingName(base.c_str(), family, &name) >= 0 && name.complete &&
        name.channel >= 0 && name.channel < kPlaybackSlots)
        return name.channel;
    return index;
}

// Starts playing; returns the file of each slot ("" for none).
std::array<std::string, kPlaybackSlots> StartPlaying(PlayerCore& player, const PlayOptions& o) {
    const std::optional<RecordingContainer> container = ContainerOfPath(o.files.front());
    if (!container) throw ToolError(o.files.front() + ": not a recording or video file");
    const RecordingContainer family = *container;
    for (const std::string& file : o.files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) throw ToolError(file + ": no such file");
        if (ContainerOfPath(file) != family)
            throw ToolError(file + ": all files of a set must be of one kind");
    }
    player.SetSpeedPosition(o.speed);
    if (family == RecordingContainer::Kvr) {
        if (o.files.size() > 1) throw ToolError("a KVR recording is one file");
        player.PlayKvr(o.files.front(), o.seek, o.reverse);
        std::array<std::string, kPlaybackSlots> every;
        every.fill(o.files.front());
        return every;
    }
    std::array<std::string, kPlaybackSlots> paths;
    int master = kPlaybackSlots;
    for (size_t i = 0; i < o.files.size(); ++i) {
        const int slot = SlotOfFile(o.files[i], family, static_cast<int>(i));
        if (slot >= kPlaybackSlots || !paths[slot].empty())
            throw ToolError(o.files[i] + ": two files for one channel, or more than twelve");
        paths[slot] = o.files[i];
        master = std::min(master, slot);
    }
    player.PlayChannelSet(family, paths, master, o.seek, o.reverse);
    return paths;
}

int RunPlay(const PlayOptions& o) {
    HeadlessPlayer::Options options;
    options.untimed = o.untimed;
    // Sound paces the clock in real time, so an untimed run plays none.
    options.sound = !o.untimed;
    HeadlessPlayer headless(options);
    for (int slot : o.closed_slots) headless.Core().SetChannelClosed(slot, true);
    const auto started = std::chrono::steady_clock::now();
    const std::array<std::string, kPlaybackSlots> slot_files = StartPlaying(headless.Core(), o);
    if (o.seek >= 0 && o.speed != kNormalSpeedPosition) {
        // A seek returns to normal speed: the speed asked for is set once
        // the seek is served and its first picture shown.
        ShownPicturesSink& window = headless.Window(WatchedSlot(slot_files));
        while (headless.State().seek_request.load() && !headless.ReaderGaveUp())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (WaitForShown(window, 1, kFirstPictureLimitMs)) headless.Core().SetSpeedPosition(o.speed);
    }
    if (o.second_play) headless.Core().SecondPlay();
    if (o.steps > 0)
        StepThrough(headless, slot_files, o.steps);
    else if (o.seconds > 0)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<int64_t>(o.seconds * 1000)));
    else
        headless.WaitForEnd(kPlayToEndLimitMs);
    if (headless.ReaderGaveUp())
        throw ToolError(o.files.front() + ": the recording cannot be opened");
    for (const auto& refused : headless.Panels().Refused())
        std::fprintf(stderr,
                     "varrow-tool play: %s: channel %d declares pictures of %d x %d, larger than "
                     "the player shows; that channel is not shown\n",
                     slot_files[static_cast<size_t>(refused.slot)].c_str(), refused.slot + 1,
                     refused.width, refused.height);
    const auto wall = std::chrono::steady_clock::now() - started;

    nlohmann::json slot_list = nlohmann::json::array();
    for (const HeadlessPlayer::SlotStats& s : headless.Stats())
        slot_list.push_back({{"slot", s.slot},
                             {"shown", s.shown},
                             {"first_ms", s.first_ms},
                             {"last_ms", s.last_ms}});
    PrintJson({{"slots", slot_list},
               {"max_skew_ms", headless.MaxSkewMs()},
               {"positions", headless.Positions()},
               {"last_second", headless.LastPositionValue() / 2},
               {"audio_ms", headless.AudioMs()},
               {"wall_ms", std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()}});
    return 0;
}

ToolCommand play_command(
    "play", "Play a recording headless and report what each channel showed",
    [](CLI::App& app) -> ToolRun {
        auto o = std::make_shared<PlayOptions>();
        app.add_option("FILE", o->files, "a KVR file, or the AVI or FLV files of one recording")
            ->required();
        app.add_option("--speed", o->speed, "speed position 0 (1/16) to 8 (x16); 4 is x1")
            ->check(CLI::Range(0, kSpeedPositions - 1));
        app.add_flag("--reverse", o->reverse, "play backwards");
        app.add_option("--seek", o->seek, "start at this second")->check(CLI::NonNegativeNumber);
        app.add_option("--seconds", o->seconds, "stop after this much wall time")
            ->check(CLI::PositiveNumber);
        app.add_flag("--untimed", o->untimed, "do not pace (for benchmarks)");
        auto* browse = app.add_flag("--second-play", o->second_play,
                                    "fast browse: key frames only, 25 s of recording a second");
        app.add_option("--step", o->steps, "pause at the first picture and step N times")
            ->check(CLI::PositiveNumber)
            ->excludes(browse);
        app.add_option("--close-slot", o->closed_slots, "close a channel slot (0 to 11)")
            ->check(CLI::Range(0, kPlaybackSlots - 1));
        return [o] { return RunPlay(*o); };
    });

}  // namespace
