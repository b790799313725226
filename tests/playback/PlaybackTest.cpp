#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "fixtures/RecordingFamilies.h"
#include "fixtures/TestSupport.h"
#include "playback/HeadlessPlayer.h"
#include "playback/PlaybackSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSeconds = 4;
constexpr int kFps = 25;
constexpr int kFrames = kSeconds * kFps;
constexpr int kFrameMs = 1000 / kFps;

using playtest::Play;
using playtest::Recording;
using playtest::Silent;
using playtest::WaitUntil;

fixture::RecordingSpec Spec(double seconds = kSeconds) {
    fixture::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = seconds;
    spec.video = {176, 144, kFps, kFps};
    return spec;
}

// One recording per family, made once per run and cached.
const Recording& RecordingOf(RecordingContainer family) {
    static std::map<RecordingContainer, Recording> made;
    auto it = made.find(family);
    if (it != made.end()) return it->second;
    const fs::path root =
        testsupport::FixtureCacheDir() / "playback" / std::to_string(IndexOf(family));
    return made[family] = playtest::WriteRecording(family, root, Spec());
}

void ExpectEveryPictureOnceInOrder(const std::vector<int64_t>& shown, int64_t first,
                                   const char* what, int pictures = kFrames) {
    std::string missing;
    for (int64_t t = first, i = 0; i < pictures; ++i, t += kFrameMs)
        if (std::find(shown.begin(), shown.end(), t) == shown.end())
            missing += " " + std::to_string(t);
    ASSERT_EQ(shown.size(), size_t(pictures)) << what << ", missing" << missing;
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], first + int64_t(i) * kFrameMs) << what << " #" << i;
}

// A recording written once per run under the cache folder `name`.
fixture::WrittenRecording Written(const std::string& name, const fixture::RecordingSpec& spec,
                                  RecordingContainer family) {
    static std::map<std::string, fixture::WrittenRecording> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    const fs::path root = testsupport::FixtureCacheDir() / "playback-more" / name;
    fs::remove_all(root);
    fixture::WrittenRecording written;
    std::string error;
    const bool ok = testsupport::WriteRecordingOf(family, root, spec, &written, &error);
    EXPECT_TRUE(ok) << error;
    return made[name] = written;
}

class EveryFamily : public ::testing::TestWithParam<RecordingContainer> {};

}  // namespace

TEST_P(EveryFamily, ForwardShowsEveryPictureOnceInOrderAndEnds) {
    const Recording& r = RecordingOf(GetParam());
    HeadlessPlayer headless(Silent());
    Play(headless.Core(), r);
    ASSERT_TRUE(headless.WaitForEnd(30000));
    for (int slot = 0; slot < 4; ++slot)
        ExpectEveryPictureOnceInOrder(headless.Window(slot).Shown(), 0, "forward");
    EXPECT_EQ(headless.State().at_end.load(), 1);
    EXPECT_EQ(headless.LastPositionValue() / 2, kSeconds - 1);
}

TEST_P(EveryFamily, ReverseShowsGroupsLastToFirst) {
    const Recording& r = RecordingOf(GetParam());
    HeadlessPlayer headless(Silent());
    Play(headless.Core(), r, -1, true);
    ASSERT_TRUE(headless.WaitForEnd(30000));
    for (int slot = 0; slot < 4; ++slot) {
        // Reverse times run from the end of the file: duration - presentation time.
        std::vector<int64_t> shown = headless.Window(slot).Shown();
        ASSERT_GE(shown.size(), size_t(kFrames - kFps)) << "slot " << slot;
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_GT(shown[i], shown[i - 1]) << "slot " << slot;
        EXPECT_EQ(headless.LastPositionValue() & 1, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, EveryFamily,
                         ::testing::Values(RecordingContainer::Kvr, RecordingContainer::Avi,
                                           RecordingContainer::Flv));

TEST(Transport, PauseResumeStopAndPlayAgain) {
    const Recording& r = RecordingOf(RecordingContainer::Kvr);
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    Play(player, r);
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() >= 20; }));
    player.PlayForward();  // second press pauses
    EXPECT_EQ(player.PlayMode(), kPausedForward);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t paused_at = headless.Window(0).ShownCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(headless.Window(0).ShownCount(), paused_at);
    const int64_t last = headless.Window(0).Shown().back();
    player.PlayForward();  // third press resumes at the same picture
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() > paused_at; }));
    EXPECT_EQ(headless.Window(0).Shown()[paused_at], last + kFrameMs);

    player.Stop();
    EXPECT_EQ(player.PlayMode(), kStopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    headless.Window(0).Clear();
    player.PlayForward();  // stop then play starts at the beginning
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() >= 3; }));
    EXPECT_EQ(headless.Window(0).Shown().front(), 0);
}

TEST(Transport, SeekLandsOnKeyFrameAtOrBeforeTargetInEverySlot) {
    const Recording& r = RecordingOf(RecordingContainer::Kvr);
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    Play(player, r, 2);  // a key frame every second: each channel starts at 2000
    ASSERT_TRUE(WaitUntil([&] {
        for (int slot = 0; slot < 4; ++slot)
            if (headless.Window(slot).ShownCount() < 2) return false;
        return true;
    }));
    for (int slot = 0; slot < 4; ++slot) {
        std::vector<int64_t> shown = headless.Window(slot).Shown();
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0], 2000) << "slot " << slot;
        EXPECT_EQ(shown[1], 2000 + kFrameMs) << "slot " << slot;
    }
}

TEST(Transport, ForwardToReverseContinuesFromCurrentSecond) {
    const Recording& r = RecordingOf(RecordingContainer::Kvr);
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    Play(player, r, 2);
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() >= 10; }));
    headless.Window(0).Clear();
    player.PlayReverse();
    EXPECT_EQ(player.PlayMode(), kPlayingReverse);
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() >= 3; }));
    // Reverse times count back from the end: the first picture lies in the
    // second before where forward play stood, not at the end of the file.
    const int64_t file_time = kSeconds * 1000 - headless.Window(0).Shown().front();
    EXPECT_GE(file_time, 1000);
    EXPECT_LE(file_time, 3000);
}

TEST(Transport, FastSpeedsFeedKeyFramesOnlyAndClosedSlotIsNotFed) {
    const Recording& r = RecordingOf(RecordingContainer::Kvr);
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    player.SetSpeedPosition(6);  // x4
    player.SetChannelClosed(2, true);
    Play(player, r);
    ASSERT_TRUE(headless.WaitForEnd(30000));
    EXPECT_EQ(headless.Window(0).Shown(), (std::vector<int64_t>{0, 1000, 2000, 3000}));
    EXPECT_TRUE(headless.Window(2).Shown().empty());
    EXPECT_EQ(headless.Window(3).ShownCount(), 4u);
}

TEST(Transport, DoubleSpeedShowsEveryPictureWithoutSound) {
    const Recording& r = RecordingOf(RecordingContainer::Kvr);
    HeadlessPlayer headless({});
    PlayerCore& player = headless.Core();
    player.SetSpeedPosition(5);  // x2
    Play(player, r);
    ASSERT_TRUE(headless.WaitForEnd(30000));
    ExpectEveryPictureOnceInOrder(headless.Window(1).Shown(), 0, "x2");
    EXPECT_EQ(headless.AudioMs(), 0);
}

TEST(Transport, MissingFileDoesNotPlay) {
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    {
        std::lock_guard lock(headless.State().names_mutex);
        headless.State().requested_kvr = "/nonexistent/20260314081500_1000.kvr";
    }
    player.PlayForward();
    EXPECT_EQ(player.PlayMode(), kStopped);
    EXPECT_FALSE(player.ReaderRunning(RecordingContainer::Kvr));
}

TEST(Transport, SeekInKvrWithoutDurationDoesNothing) {
    fixture::RecordingSpec spec = Spec();
    spec.kvrDuration = false;
    const fixture::WrittenRecording kvr = Written("no-duration", spec, RecordingContainer::Kvr);
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    player.PlayKvr(kvr.files.at(0));
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() >= 10; }));
    player.SeekToSecond(3);
    ASSERT_TRUE(headless.WaitForEnd(30000));
    for (int slot = 0; slot < 4; ++slot)
        ExpectEveryPictureOnceInOrder(headless.Window(slot).Shown(), 0, "seek without duration");
    EXPECT_EQ(headless.State().seek_request.load(), 0);
}

// A set whose files end at different times: the reader goes on with the
// files that still have packets and stops with AtEnd once the last one ends,
// whether or not the master slot's file is the longest.
TEST(Transport, SetOfDifferentLengthsEndsWithLastFile) {
    struct Case {
        RecordingContainer family;
        bool master_longest;
    };
    for (const Case& c :
         {Case{RecordingContainer::Avi, true}, Case{RecordingContainer::Flv, true},
          Case{RecordingContainer::Avi, false}, Case{RecordingContainer::Flv, false}}) {
        SCOPED_TRACE(std::to_string(IndexOf(c.family)) +
                     (c.master_longest ? " long master" : " short master"));
        const std::string tag = std::to_string(IndexOf(c.family));
        const fixture::WrittenRecording longer = Written("long-" + tag, Spec(4), c.family);
        const fixture::WrittenRecording shorter = Written("short-" + tag, Spec(2), c.family);
        const fixture::WrittenRecording& master = c.master_longest ? longer : shorter;
        const fixture::WrittenRecording& other = c.master_longest ? shorter : longer;
        std::array<std::string, kPlaybackSlots> paths;
        paths[0] = master.files.at(0);
        paths[1] = other.files.at(1);
        paths[2] = master.files.at(2);
        HeadlessPlayer headless(Silent());
        headless.Core().PlayChannelSet(c.family, paths, 0);
        ASSERT_TRUE(headless.WaitForEnd(30000));
        EXPECT_EQ(headless.State().at_end.load(), 1);
        EXPECT_EQ(headless.Window(0).ShownCount(), size_t(master.videoFrames));
        if (c.master_longest) {
            ExpectEveryPictureOnceInOrder(headless.Window(2).Shown(), 0, "longest");
            EXPECT_EQ(headless.Window(1).ShownCount(), size_t(other.videoFrames));
        }
    }
}

// Sound is heard at x1 forward and never in reverse, through the real sound
// server. (The test sound beeps for a third of each second; silence is not
// counted.)
TEST(Transport, SoundOnlyForwardAtNormalSpeed) {
    struct Case {
        RecordingContainer family;
        bool reverse;
        bool heard;
    };
    for (const Case& c :
         {Case{RecordingContainer::Kvr, false, true}, Case{RecordingContainer::Kvr, true, false},
          Case{RecordingContainer::Flv, false, true}}) {
        SCOPED_TRACE(std::to_string(IndexOf(c.family)) + (c.reverse ? " reverse" : " forward"));
        HeadlessPlayer headless({});
        Play(headless.Core(), RecordingOf(c.family), -1, c.reverse);
        ASSERT_TRUE(headless.WaitForEnd(30000));
        if (c.heard)
            EXPECT_GT(headless.AudioMs(), 0);
        else
            EXPECT_EQ(headless.AudioMs(), 0);
    }
}

// The recordings of the tool's demo folder (a minute of four D1 channels in
// KVR, half a minute each as FLV and AVI sets) show every picture.
TEST(Transport, DemoRecordingsPlayWithoutADroppedPicture) {
    const fs::path root = testsupport::FixtureCacheDir() / "playback-demo";
    fs::remove_all(root);
    const std::string tool = (testsupport::BuildDir() / "varrow-tool").string();
    ASSERT_EQ(testsupport::RunCommand("'" + tool + "' demo '" + root.string() + "' >/dev/null"), 0);
    std::vector<std::string> kvr, flv, avi;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        const std::optional<RecordingContainer> family = ContainerOfPath(path);
        if (!family) continue;
        (family == RecordingContainer::Kvr   ? kvr
         : family == RecordingContainer::Flv ? flv
                                             : avi)
            .push_back(path);
    }
    ASSERT_EQ(kvr.size(), 1u);
    std::sort(flv.begin(), flv.end());
    std::sort(avi.begin(), avi.end());
    HeadlessPlayer::Options options;
    options.untimed = true;
    options.sound = false;
    struct Case {
        RecordingContainer family;
        std::vector<std::string> files;
        size_t pictures;
    };
    for (const Case& c :
         {Case{RecordingContainer::Kvr, kvr, 60 * 25}, Case{RecordingContainer::Flv, flv, 30 * 25},
          Case{RecordingContainer::Avi, avi, 30 * 25}}) {
        SCOPED_TRACE(IndexOf(c.family));
        HeadlessPlayer headless(options);
        Recording r{c.family, {}};
        for (size_t i = 0; i < c.files.size(); ++i) r.paths[i] = c.files[i];
        Play(headless.Core(), r);
        ASSERT_TRUE(headless.WaitForEnd(120000));
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(headless.Window(slot).ShownCount(), c.pictures) << "slot " << slot;
    }
}

// With sound the audio position paces the pictures: a channel set whose
// sound is stamped with the master slot's picture times plays in real time
// through the real sound server, from its first picture to its last, without
// rushing ahead or falling behind on the way.
TEST(Transport, SetWithSoundPlaysInRealTime) {
    constexpr int kLengthSeconds = 10;
    constexpr int kPictures = kLengthSeconds * kFps;
    constexpr int64_t kMaxDriftMs = 300;
    for (RecordingContainer family : {RecordingContainer::Flv, RecordingContainer::Avi}) {
        SCOPED_TRACE(IndexOf(family));
        const fixture::WrittenRecording w =
            Written("real-time-" + std::to_string(IndexOf(family)), Spec(kLengthSeconds), family);
        HeadlessPlayer headless({});
        Recording r{family, {}};
        for (size_t i = 0; i < w.files.size(); ++i) r.paths[i] = w.files[i];
        const auto began = std::chrono::steady_clock::now();
        Play(headless.Core(), r);
        // How far the wall clock runs ahead of the picture shown, sampled.
        int64_t least = INT64_MAX, most = INT64_MIN;
        ASSERT_TRUE(WaitUntil(
            [&] {
                int64_t shown = 0;
                if (headless.Window(0).Latest(&shown)) {
                    const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - began)
                                             .count();
                    least = std::min(least, wall - shown);
                    most = std::max(most, wall - shown);
                }
                return headless.Window(0).ShownCount() >= size_t(kPictures);
            },
            30000));
        EXPECT_LT(most - least, kMaxDriftMs) << "the pictures drifted from the wall clock";
        EXPECT_GT(headless.AudioMs(), 0);
        ExpectEveryPictureOnceInOrder(headless.Window(0).Shown(), 0, "with sound", kPictures);
    }
}

// One picture back and forward from a paused picture, across a key frame
// (one a second), in every family, and out of reverse play; each step stays
// paused on exactly the picture next to the one on screen.
TEST_P(EveryFamily, StepsBackAndForwardOnePicture) {
    const Recording& r = RecordingOf(GetParam());
    HeadlessPlayer headless(Silent());
    PlayerCore& player = headless.Core();
    auto latest = [&] {
        int64_t t = -1;
        headless.Window(0).Latest(&t);
        return t;
    };
    // Waits until slot 0 has stood on one picture for a while and returns it;
    // after a step or jump, first until its walk has ended (a loaded machine
    // may hold the old picture longer than any quiet spell while the readers
    // seek).
    auto settled = [&] {
        WaitUntil([&] { return !player.Walking(); }, 5000);
        int64_t seen = latest();
        for (int still = 0; still < 30; ++still) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (latest() != seen) {
                seen = latest();
                still = 0;
            }
        }
        return seen;
    };
    Play(player, r, 2);
    ASSERT_TRUE(WaitUntil([&] { return latest() >= 2000 + 3 * kFrameMs; }));
    player.PlayForward();
    int64_t at = settled();
    ASSERT_GE(at, 2000 + 3 * kFrameMs);
    // Back to the key frame at 2000 and one more, into the previous second.
    for (int back = 0; at - 2000 >= 0; ++back) {
        player.StepBack();
        EXPECT_EQ(player.PlayMode(), kPausedForward);
        const int64_t now = settled();
        ASSERT_EQ(now, at - kFrameMs) << "back #" << back;
        for (int slot = 1; slot < 4; ++slot) {
            int64_t other = -1;
            headless.Window(slot).Latest(&other);
            EXPECT_EQ(other, now) << "slot " << slot;
        }
        at = now;
    }
    EXPECT_EQ(at, 2000 - kFrameMs);
    for (int forward = 0; forward < 2; ++forward) {
        player.StepForward();
        const int64_t now = settled();
        ASSERT_EQ(now, at + kFrameMs) << "forward #" << forward;
        at = now;
    }
    // Paused, a jump shows the picture at the new time and stays paused.
    for (int64_t delta : {1000, -1000}) {
        player.SeekBy(delta);
        EXPECT_EQ(player.PlayMode(), kPausedForward);
        const int64_t now = settled();
        ASSERT_EQ(now, at + delta) << delta;
        at = now;
    }
    // Play goes on from the picture stepped to.
    headless.Window(0).Clear();
    player.PlayForward();
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() >= 3; }));
    std::vector<int64_t> played = headless.Window(0).Shown();
    played.erase(std::remove(played.begin(), played.end(), at), played.end());  // repaints
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), at + kFrameMs);

    // Out of reverse play: the picture on screen is read back as its file
    // time, and the steps go from there.
    player.PlayReverse();
    ASSERT_TRUE(WaitUntil([&] { return headless.Window(0).ShownCount() >= 12; }));
    player.PlayReverse();  // pause
    const int64_t reversed = settled();
    const int64_t file_time = kSeconds * 1000 - reversed;
    player.StepForward();
    EXPECT_EQ(player.PlayMode(), kPausedForward);
    const int64_t after = settled();
    EXPECT_NEAR(after, file_time + kFrameMs, 2);
    player.StepBack();
    EXPECT_EQ(settled(), after - kFrameMs);
}

namespace {

// What the windows showed over a run: every 10 ms the wall time and each
// slot's latest picture time.
struct PaceRun {
    double pace = 0;              // recording ms shown per wall ms (slope over the run)
    int64_t spread_p90 = 0;       // between the slots' pictures at one moment
    int64_t spread_max = 0;
    int64_t first_shown = -1;     // slot 0's first picture from `from_ms` on
};

PaceRun MeasurePace(HeadlessPlayer& headless, int channels, int wall_ms, int64_t from_ms) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> wall, shown;
    std::vector<int64_t> spreads;
    const auto end = Clock::now() + std::chrono::milliseconds(wall_ms);
    Clock::time_point first{};
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int64_t low = std::numeric_limits<int64_t>::max(), high = std::numeric_limits<int64_t>::min();
        int playing = 0;
        for (int s = 0; s < channels; ++s) {
            int64_t t;
            if (!headless.Window(s).Latest(&t)) continue;
            ++playing;
            low = std::min(low, t);
            high = std::max(high, t);
        }
        if (playing < channels) continue;
        // The first few hundred ms are the start, not the pace.
        if (first == Clock::time_point{}) first = Clock::now();
        if (Clock::now() - first < std::chrono::milliseconds(300)) continue;
        int64_t t0 = 0;
        headless.Window(0).Latest(&t0);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - first).count());
        shown.push_back(double(t0));
        spreads.push_back(high - low);
    }
    PaceRun run;
    if (wall.size() < 2) return run;
    run.pace = testsupport::Slope(wall, shown);  // slot 0's picture time over wall time
    std::sort(spreads.begin(), spreads.end());
    run.spread_p90 = spreads[spreads.size() * 9 / 10];
    run.spread_max = spreads.back();
    for (int64_t t : headless.Window(0).Shown())
        if (t >= from_ms) {
            run.first_shown = t;
            break;
        }
    return run;
}

}  // namespace

// Reverse and every speed keep the channels together on the clock: the
// recording time shown per wall second is the speed within 3 %, and at any
// moment the slots show pictures of the same moment (within a picture at
// x1 and slower, within a key-frame interval where only key frames are fed,
// x4 and faster). Runs start at the recording's start (its end in reverse)
// or at second 20 of 40.
TEST(Pace, ReverseAndEverySpeedKeepTheChannelsOnTheClock) {
    struct Case {
        RecordingContainer family;
        int position;  // 2: 1/4, 4: x1, 6: x4, 8: x16
        bool reverse;
        int from;  // second sought, -1: none
    };
    constexpr int kLengthSeconds = 40;
    const Case cases[] = {
        {RecordingContainer::Kvr, 4, true, -1}, {RecordingContainer::Avi, 4, true, -1},
        {RecordingContainer::Flv, 4, true, -1}, {RecordingContainer::Kvr, 6, false, -1},
        {RecordingContainer::Avi, 6, true, -1}, {RecordingContainer::Kvr, 8, false, -1},
        {RecordingContainer::Flv, 8, true, -1}, {RecordingContainer::Kvr, 2, false, -1},
        {RecordingContainer::Avi, 2, true, -1},
        // From a seek: the speed is set once the sought second shows.
        {RecordingContainer::Kvr, 4, true, 20}, {RecordingContainer::Kvr, 2, false, 20},
        {RecordingContainer::Avi, 4, true, 20}, {RecordingContainer::Avi, 2, false, 20},
        {RecordingContainer::Flv, 4, true, 20}, {RecordingContainer::Flv, 2, false, 20},
        // Faster while playing: the pictures queued at x1 are not drained.
        {RecordingContainer::Kvr, 6, false, 20}, {RecordingContainer::Avi, 8, false, 20},
        {RecordingContainer::Flv, 6, true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(IndexOf(c.family)) + " position " +
                     std::to_string(c.position) + (c.reverse ? " reverse" : " forward") +
                     " from " + std::to_string(c.from));
        const fixture::WrittenRecording w =
            Written("pace-" + std::to_string(IndexOf(c.family)), Spec(kLengthSeconds), c.family);
        Recording r{c.family, {}};
        for (size_t i = 0; i < w.files.size(); ++i) r.paths[i] = w.files[i];
        HeadlessPlayer headless(Silent());
        // A seek returns to x1: after one the speed is chosen once every
        // slot shows the sought second (the first packet read may show
        // before the seek is served).
        const int from = c.from < 0 ? (c.reverse ? kLengthSeconds : 0) : c.from;
        const int64_t sought = c.reverse ? (kLengthSeconds - from) * 1000 : from * 1000;
        if (c.from < 0) headless.Core().SetSpeedPosition(c.position);
        Play(headless.Core(), r, c.from, c.reverse);
        ASSERT_TRUE(WaitUntil([&] {
            for (int s = 0; s < 4; ++s) {
                int64_t t = 0;
                if (!headless.Window(s).Latest(&t) || t < sought) return false;
            }
            return true;
        }));
        if (c.from >= 0) headless.Core().SetSpeedPosition(c.position);
        const double speed = double(1 << c.position) / 16;
        // About 20 s of recording at x16 (a key frame a second), three
        // pictures' worth at 1/4.
        const int wall_ms = c.position == 8 ? 1200 : 2500;
        const PaceRun run = MeasurePace(headless, 4, wall_ms, sought - 1000);
        EXPECT_NEAR(run.pace / speed, 1.0, 0.03) << "recording ms per wall ms " << run.pace;
        const int64_t interval = c.position >= 6 ? 1000 : kFrameMs;
        EXPECT_LE(run.spread_p90, interval);
        EXPECT_LE(run.spread_max, 2 * interval);
        // The first picture lies in the second the run started from.
        const int64_t file_ms =
            c.reverse ? kLengthSeconds * 1000 - run.first_shown : run.first_shown;
        EXPECT_GE(file_ms, (from - (c.reverse ? 1 : 0)) * 1000) << run.first_shown;
        EXPECT_LE(file_ms, (from + (c.reverse ? 0 : 1)) * 1000) << run.first_shown;
    }
}

// Back to x1 from x4, where only key frames were fed: every picture again at
// once, the channels together, from about where the fast play stood.
TEST(Pace, BackToNormalSpeedShowsEveryPictureAtOnce) {
    const fixture::WrittenRecording w = Written("pace-back", Spec(40), RecordingContainer::Kvr);
    Recording r{RecordingContainer::Kvr, {}};
    r.paths[0] = w.files[0];
    HeadlessPlayer headless(Silent());
    headless.Core().SetSpeedPosition(6);
    Play(headless.Core(), r);
    ASSERT_TRUE(WaitUntil([&] {
        int64_t t = 0;
        return headless.Window(0).Latest(&t) && t >= 8000;
    }));
    headless.Core().SetSpeedPosition(4);
    int64_t at = 0;
    headless.Window(0).Latest(&at);
    const PaceRun run = MeasurePace(headless, 4, 2000, at);
    EXPECT_NEAR(run.pace, 1.0, 0.03) << "recording ms per wall ms";
    EXPECT_LE(run.spread_p90, kFrameMs);
    EXPECT_LE(run.first_shown - at, 1000) << "from " << at;
    const std::vector<int64_t> shown = headless.Window(0).Shown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[shown.size() - 1] - shown[shown.size() - 2], kFrameMs);
}

// The tool's --speed applies after its --seek (a seek returns to x1): at
// 1/4 the four channels cover about a quarter of the wall time, together,
// from the sought second.
TEST(Pace, ToolSetsTheSpeedAfterTheSeek) {
    const fixture::WrittenRecording w =
        Written("pace-" + std::to_string(IndexOf(RecordingContainer::Kvr)), Spec(40),
                RecordingContainer::Kvr);
    const std::string tool = (testsupport::BuildDir() / "varrow-tool").string();
    std::string out;
    ASSERT_EQ(testsupport::RunCommand("'" + tool + "' play '" + w.files.front() +
                                          "' --seek 20 --speed 2 --seconds 3 2>/dev/null",
                                      &out),
              0);
    const nlohmann::json report = nlohmann::json::parse(out);
    ASSERT_GE(report["slots"].size(), size_t(4)) << out;
    EXPECT_LE(report["max_skew_ms"].get<int64_t>(), kFrameMs) << out;
    for (const nlohmann::json& slot : report["slots"]) {
        EXPECT_EQ(slot["first_ms"].get<int64_t>(), 20000) << slot;
        // About 750 ms of recording in 3 s; x1 would cover about 3000.
        const int64_t covered = slot["last_ms"].get<int64_t>() - slot["first_ms"].get<int64_t>();
        EXPECT_GT(covered, 3000 / 8) << slot;
        EXPECT_LT(covered, 3000 / 2) << slot;
    }
}
