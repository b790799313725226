#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture/ChannelFileSets.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"
#include "playback/HeadlessPlayer.h"
#include "playback/PlaybackSupport.h"

// Second play (the fast browse), single steps, seeks while paused and turns
// of direction, through the player assembly the window uses.

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
constexpr int kFps = 25;
constexpr int kFrameMs = 1000 / kFps;
constexpr int kChannels = 3;
constexpr int kBrowseSeconds = 40;  // a second of it takes 40 ms in second play

using playtest::Play;
using playtest::Recording;
using playtest::Silent;
using playtest::WaitUntil;

const char* Name(RecordingContainer family) {
    return family == RecordingContainer::Kvr   ? "KVR"
           : family == RecordingContainer::Avi ? "AVI"
                                               : "FLV";
}

// A recording of three channels with a key frame every second, one per family.
const Recording& RecordingOf(RecordingContainer family) {
    static std::map<RecordingContainer, Recording> made;
    auto it = made.find(family);
    if (it != made.end()) return it->second;
    fixture::RecordingSpec spec;
    spec.channels = kChannels;
    spec.seconds = kBrowseSeconds;
    spec.video = {160, 120, kFps, kFps};
    const fs::path root = testsupport::FixtureCacheDir() / "browse" / Name(family);
    return made[family] = playtest::WriteRecording(family, root, spec);
}

// The playing seconds the clock posts, with the wall time each arrived.
class PositionLog {
  public:
    explicit PositionLog(PlayerCore& core) {
        QObject::connect(
            &core, &PlayerCore::Position, &core,
            [this](int, qint64 position) {
                if (position < 0) return;
                std::lock_guard lock(mutex_);
                entries_.push_back({SteadyClock::now(), position / 2});
            },
            Qt::DirectConnection);
    }
    bool Has(int64_t second) const {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.second == second) return true;
        return false;
    }
    // Recording seconds per wall second between the first posting of
    // second `from` and of second `to`; 0 when either was not posted.
    double Pace(int64_t from, int64_t to) const {
        std::lock_guard lock(mutex_);
        SteadyClock::time_point a{}, b{};
        bool have_a = false, have_b = false;
        for (const Entry& e : entries_) {
            if (!have_a && e.second == from) a = e.at, have_a = true;
            if (!have_b && e.second == to) b = e.at, have_b = true;
        }
        if (!have_a || !have_b || b <= a) return 0;
        return double(to - from) / std::chrono::duration<double>(b - a).count();
    }

  private:
    struct Entry {
        SteadyClock::time_point at;
        int64_t second;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

class BrowseFamily : public ::testing::TestWithParam<RecordingContainer> {};

}  // namespace

// Second play shows key pictures only, 25 seconds of recording per wall
// second; Play then goes on at x1 from the picture on screen with every
// picture, at once.
TEST_P(BrowseFamily, SecondPlayBrowsesAtItsPaceAndPlayResumesInOnePress) {
    const Recording& r = RecordingOf(GetParam());
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    PositionLog log(player);
    Play(player, r, 5);
    player.SecondPlay();
    ASSERT_TRUE(WaitUntil([&] { return log.Has(30) || headless.State().at_end.load(); }));
    const double pace = log.Pace(10, 30);
    EXPECT_NEAR(pace, 25.0, 25.0 * 0.03) << "recording seconds per wall second";
    for (int slot = 0; slot < kChannels; ++slot) {
        const std::vector<int64_t> shown = headless.Window(slot).Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), 5000) << "slot " << slot << ": the browse starts at the seek";
        for (int64_t t : shown) EXPECT_EQ(t % 1000, 0) << "slot " << slot << ": key pictures only";
    }

    // One press of Play: normal play from the picture on screen. The press
    // holds the pictures at once, so the one on screen as it returns is the
    // one pressed on, and no browse picture follows it.
    player.PlayForward();
    const size_t pressed = headless.Window(0).ShownCount();
    int64_t on_screen = 0;
    ASSERT_TRUE(headless.Window(0).Latest(&on_screen));
    EXPECT_EQ(player.PlayMode(), kPlayingForward);
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() >= pressed + 20; }));
    const std::vector<int64_t> all = headless.Window(0).Shown();
    const std::vector<int64_t> resumed(all.begin() + long(pressed), all.end());
    EXPECT_LE(std::abs(resumed.front() - on_screen), kFrameMs) << "from " << on_screen;
    for (size_t i = 1; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i] - resumed[i - 1], kFrameMs) << "#" << i;
    EXPECT_EQ(player.PlayMode(), kPlayingForward) << "Play did not pause";
}

// The tool browses from the --seek second and steps N times from a paused
// picture, and says so in the JSON of play: what each channel showed.
TEST(BrowseTool, SecondPlayAndSteps) {
    struct Case {
        RecordingContainer family;
        std::string args;
        int steps;  // 0: second play from 30 s
    };
    const Case cases[] = {
        {RecordingContainer::Kvr, "--second-play --seek 30", 0},
        {RecordingContainer::Flv, "--step 4 --seek 2", 4},
        {RecordingContainer::Avi, "--step 3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.family)) + " " + c.args);
        const Recording& r = RecordingOf(c.family);
        std::string files;
        for (const std::string& path : r.paths)
            if (!path.empty()) files += " '" + path + "'";
        std::string out;
        const std::string tool = (testsupport::BuildDir() / "varrow-tool").string();
        ASSERT_EQ(testsupport::RunCommand(
                      "'" + tool + "' play" + files + " " + c.args + " 2>/dev/null", &out),
                  0);
        const nlohmann::json report = nlohmann::json::parse(out);
        ASSERT_EQ(report["slots"].size(), size_t(kChannels)) << out;
        EXPECT_TRUE(report.contains("wall_ms"));
        const nlohmann::json& paused_on = report["slots"][0]["first_ms"];
        for (const nlohmann::json& slot : report["slots"]) {
            const auto shown = slot["shown"].get<int64_t>();
            const auto first = slot["first_ms"].get<int64_t>();
            const auto last = slot["last_ms"].get<int64_t>();
            if (c.steps == 0) {
                EXPECT_EQ(first, 30000) << slot;
                EXPECT_EQ(last, (kBrowseSeconds - 1) * 1000) << slot;
                EXPECT_EQ(shown, kBrowseSeconds - 30) << slot << ": key pictures only";
                continue;
            }
            // Every channel stands on one moment, however late its pictures
            // were decoded; then one picture or two per step, in order.
            EXPECT_EQ(slot["first_ms"], paused_on) << slot;
            EXPECT_GE(shown, c.steps + 1) << slot;
            EXPECT_EQ(last - first, (shown - 1) * kFrameMs) << slot;
            EXPECT_LE(last - first, 2 * c.steps * kFrameMs) << slot;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BrowseFamily,
                         ::testing::Values(RecordingContainer::Kvr, RecordingContainer::Avi,
                                           RecordingContainer::Flv),
                         [](const auto& info) { return std::string(Name(info.param)); });
