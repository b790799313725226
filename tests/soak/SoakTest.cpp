/*
 * Times a HeadlessPlayer under a seeded random mix of commands. The test loops over Soak::Step,
 * which draws one entry of the command table and runs it while the Watchdog looks on; at intervals
 * Reopen shuts the player down and starts another. Every random choice comes from the one
 * generator in Soak and none depends on timing, so the same seed and count repeat the same
 * choices, though the player's threads may still interleave differently.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "fixtures/RecordingFamilies.h"
#include "fixtures/TestSupport.h"
#include "playback/HeadlessPlayer.h"

// Twelve channels driven by a random sequence of transport commands: every
// command returns within two seconds, the player is torn down from whatever
// state it is in within two seconds, and (in the long run) memory does not
// grow. VARROW_SOAK_COMMANDS sets the length (the long run: 2000),
// VARROW_SOAK_SEED the sequence.
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Passing this bound is recorded as a failure and the run goes on; only the Watchdog's far longer
// limit ends the program.
constexpr auto kAnswerBound = std::chrono::seconds(2);

// The fallback applies only when the variable is unset. Text that is not a number gives 0, and
// with 0 commands only the final shutdown is tested.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// Slots without a file stay empty. For a Kvr recording only the first path is played.
struct Recording {
    RecordingContainer family;
    std::array<std::string, kPlaybackSlots> paths;
};

// A twelve-channel recording of each family, made once and cached.
Recording Make(RecordingContainer family) {
    fixture::RecordingSpec spec;
    spec.channels = kPlaybackSlots;
    spec.seconds = 12;
    spec.video = {176, 144, 25, 25};
    const fs::path root = testsupport::FixtureCacheDir() / "soak" / std::to_string(IndexOf(family));
    const fs::path list = root / "files";
    Recording r{family, {}};
    // The list is written last, so its presence marks a complete recording. A folder without it is
    // what an interrupted run left, and is removed and made anew.
    if (!fs::exists(list)) {
        fs::remove_all(root);
        fixture::WrittenRecording written;
        std::string error;
        const bool ok = testsupport::WriteRecordingOf(family, root, spec, &written, &error);
        if (!ok) throw std::runtime_error(error);
        std::string text;
        for (const auto& f : written.files) text += f + "\n";
        testsupport::WriteFile(list, text);
    }
    const std::string text = testsupport::ReadFile(list);
    size_t slot = 0;
    // Takes one path per line until the slots are full or no newline is left. For "a\nb\n" the
    // first pass takes 0 to 1, the second 2 to 3, and the search from 4 finds nothing.
    for (size_t at = 0, end;
         slot < kPlaybackSlots && (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        r.paths[slot++] = text.substr(at, end - at);
    }
    return r;
}

// The second field of statm is resident pages: 5000 pages of 4096 bytes give 5000 * 4 = 20000 KiB.
// Returns 0 if the file cannot be read.
long RssKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Aborts the test program when a command hangs far beyond the bound, naming
// it, instead of leaving the run to the test time-out.
class Watchdog {
  public:
    Watchdog() : thread_([this] { Watch(); }) {}
    ~Watchdog() {
        // The thread looks at the flag between sleeps of 100 ms, so the join can take about that
        // long.
        stop_ = true;
        thread_.join();
    }
    void Begin(const char* what) {
        // The name is stored before the time, so a watcher that sees a time also finds the right
        // name. Only the pointer is kept: the text must outlive the command, as the literals used
        // here do.
        what_ = what;
        since_ = Clock::now().time_since_epoch().count();
    }
    void End() { since_ = 0; }

  private:
    void Watch() {
        while (!stop_) {
            // Read once, so that End cannot set it to 0 between the test and the subtraction. Zero
            // means that no command is running. The difference is compared in nanoseconds, which
            // is the tick of steady_clock in the usual Linux libraries.
            const auto since = since_.load();
            if (since && Clock::now().time_since_epoch().count() - since >
                             std::chrono::nanoseconds(std::chrono::seconds(20)).count()) {
                std::fprintf(stderr, "soak: '%s' has not returned after 20 s\n", what_.load());
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<const char*> what_{""};
    std::atomic<int64_t> since_{0};
    // Declared last so that the flags above are initialised before the thread starts reading them.
    std::thread thread_;
};

class Soak {
  public:
    Soak(uint32_t seed, const fs::path& exports)
        : random_(seed),
          exports_(exports),
          recordings_{Make(RecordingContainer::Kvr), Make(RecordingContainer::Avi),
                      Make(RecordingContainer::Flv)} {
        // Runs once all members exist; Open needs the recordings, since it starts one at once.
        Open();
    }

    // One random command; how long it took.
    Clock::duration Step(std::string* what) {
        const auto& command = commands_[random_() % commands_.size()];
        *what = command.name;
        watchdog_.Begin(command.name);
        const auto began = Clock::now();
        command.run();
        const auto took = Clock::now() - began;
        watchdog_.End();
        return took;
    }

    // The total also covers destroying the player, so it can exceed the steps, which are only what
    // Shutdown reports.
    struct Teardown {
        Clock::duration took{};
        HeadlessPlayer::ShutdownTimes steps;
    };
    // Tears the player down in whatever state it is in and opens a new one;
    // how long the tear-down took, in all and step by step.
    Teardown Reopen() {
        watchdog_.Begin("shutdown");
        const auto began = Clock::now();
        Teardown teardown;
        // Shutdown is called explicitly, because the destructor could not hand back the times of
        // the steps.
        teardown.steps = headless_->Shutdown();
        headless_.reset();
        teardown.took = Clock::now() - began;
        watchdog_.End();
        // Outside the timed and watched span: starting the new player does not count towards the
        // shutdown bound.
        Open();
        return teardown;
    }

  private:
    struct Command {
        const char* name;
        std::function<void()> run;
    };
    // Play and seek come twice as often as the rest.
    std::vector<Command> Commands() {
        // Each entry draws its arguments when it runs, not when the table is built. Seeks go to
        // seconds 0 to 13 while the recordings last 12, so some land past the end.
        return {
            {"play", [this] { player().PlayForward(); }},
            {"play", [this] { player().PlayForward(); }},
            {"reverse", [this] { player().PlayReverse(); }},
            {"pause", [this] { Pause(); }},
            {"step", [this] { player().Step(); }},
            {"second play", [this] { player().SecondPlay(); }},
            {"speed", [this] { player().SetSpeedPosition(int(random_() % kSpeedPositions)); }},
            {"seek", [this] { player().SeekToSecond(int(random_() % 14)); }},
            {"seek", [this] { player().SeekToSecond(int(random_() % 14)); }},
            {"stop", [this] { player().Stop(); }},
            {"switch file", [this] { Switch(); }},
            {"close channel", [this] { player().SetChannelClosed(Slot(), true); }},
            {"open channel", [this] { player().SetChannelClosed(Slot(), false); }},
            {"export", [this] { Export(); }},
        };
    }

    // Fetched anew for each command, since Reopen replaces the player and a kept reference would
    // dangle.
    PlayerCore& player() { return headless_->Core(); }
    int Slot() { return static_cast<int>(random_() % kPlaybackSlots); }

    void Open() {
        HeadlessPlayer::Options options;
        options.sound = true;
        headless_ = std::make_unique<HeadlessPlayer>(options);
        // A new player gets a recording at once, so the commands after a shutdown have something
        // to act on.
        Switch();
    }
    // Pressing the button of the running direction pauses.
    void Pause() {
        if (player().PlayMode() == kPlayingReverse)
            player().PlayReverse();
        else
            player().PlayForward();
    }

    void Switch() {
        const Recording& r = recordings_[random_() % recordings_.size()];
        // Seconds -1 to 8: a draw of 0 gives -1 and a draw of 9 gives 8. One switch in four plays
        // in reverse.
        const int second = static_cast<int>(random_() % 10) - 1;
        const bool reverse = random_() % 4 == 0;
        if (r.family == RecordingContainer::Kvr)
            player().PlayKvr(r.paths[0], second, reverse);
        else
            player().PlayChannelSet(r.family, r.paths, Slot(), second, reverse);
    }

    void Export() {
        std::array<std::string, kPlaybackSlots> paths;
        const int slot = Slot();
        // Only the drawn slot gets a path. Names cycle through clip0 to clip3, so the fifth export
        // reuses the first name and the folder stays small in a long run.
        paths[slot] = (exports_ / ("clip" + std::to_string(exported_++ % 4) + ".avi")).string();
        {
            // The block releases the mutex before the export is requested, so it is not held
            // during that call.
            std::lock_guard lock(headless_->State().names_mutex);
            headless_->State().export_paths = paths;
        }
        const int from = static_cast<int>(random_() % 10);
        std::string error;
        // Spans of 1 to 3 s starting at 0 to 9 end at second 12 at the latest. The outcome is
        // ignored on purpose: a refused export is fine as long as the call returns in time.
        player().RequestExport(from, from + 1 + static_cast<int>(random_() % 3), &error);
    }

    std::mt19937 random_;
    fs::path exports_;
    std::vector<Recording> recordings_;
    std::unique_ptr<HeadlessPlayer> headless_;
    // Building the table only captures this; no entry touches the player before Step runs it.
    std::vector<Command> commands_ = Commands();
    Watchdog watchdog_;
    int exported_ = 0;
};

TEST(Soak, RandomTransportCommandsOnTwelveChannels) {
    const int commands = EnvInt("VARROW_SOAK_COMMANDS", 200);
    const bool long_run = commands >= 1000;
    // At 60 ms each, 2000 commands sleep for 120 s in all, which takes the long run past the
    // one-minute memory sample. The default 200 at 10 ms sleep for about 2 s.
    const auto pause = std::chrono::milliseconds(long_run ? 60 : 10);
    // Declared before the soak, so the player is gone before the folder it exports to is removed.
    testsupport::TempDir exports;
    Soak soak(static_cast<uint32_t>(EnvInt("VARROW_SOAK_SEED", 11)), exports.path());
    const auto began = Clock::now();
    long rss_after_minute = 0;
    int slow = 0;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    Clock::duration longest{};
    Soak::Teardown slowest;
    auto teardown = [&](const std::string& when) {
        const Soak::Teardown t = soak.Reopen();
        // An expectation and not an assertion: one slow shutdown is reported with its steps and
        // the run goes on.
        EXPECT_LE(t.took, kAnswerBound)
            << "shutdown " << when << " took " << ms(t.took) << " ms (readers " << t.steps.readers
            << ", clock " << t.steps.clock << ", filter " << t.steps.filter << ", sound "
            << t.steps.sound << ")";
        if (t.took > slowest.took) slowest = t;
    };
    for (int i = 0; i < commands; ++i) {
        std::string what;
        const auto took = soak.Step(&what);
        longest = std::max(longest, took);
        if (took > kAnswerBound) {
            ADD_FAILURE() << "command " << i << " (" << what << ") took " << ms(took) << " ms";
            ++slow;
        }
        // True for i = 96, 193 and so on: the default 200 commands give two shutdowns here and a
        // third at the end.
        if (i % 97 == 96) teardown("after command " + std::to_string(i));
        // Zero stands for not sampled yet, so the figure is taken once, at the first command after
        // the minute.
        if (!rss_after_minute && Clock::now() - began > std::chrono::minutes(1)) {
            rss_after_minute = RssKb();
        }
        std::this_thread::sleep_for(pause);
        // Ends the test at the fifth slow command, so a player that has become slow does not drag
        // out the run.
        ASSERT_LT(slow, 5);
    }
    // Also opens a fresh player, so the end figure, like the earlier one, is taken with a player
    // in place.
    teardown("at the end");
    const long rss_end = RssKb();
    std::printf(
        "%d commands in %.0f s, the longest %lld ms; the slowest shutdown %lld ms "
        "(readers %lld, clock %lld, filter %lld, sound %lld); resident memory after a "
        "minute %ld KiB, at the end %ld KiB\n",
        commands, std::chrono::duration<double>(Clock::now() - began).count(),
        static_cast<long long>(ms(longest)), static_cast<long long>(ms(slowest.took)),
        static_cast<long long>(slowest.steps.readers), static_cast<long long>(slowest.steps.clock),
        static_cast<long long>(slowest.steps.filter), static_cast<long long>(slowest.steps.sound),
        rss_after_minute, rss_end);
    // Skipped if no sample was taken. The limit is ten percent in whole KiB: 200000 after a minute
    // allows 220000 at the end.
    if (long_run && rss_after_minute) {
        EXPECT_LE(rss_end, rss_after_minute * 11 / 10);
    }
}

}  // namespace
