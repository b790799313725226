#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fixture/ChannelFileSets.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"
#include "playback/HeadlessPlayer.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSeconds = 4;
constexpr int kFps = 25;
constexpr int kFrames = kSeconds * kFps;
constexpr int kFrameMs = 1000 / kFps;

struct Recording {
    int family;
    std::array<std::string, kPlaybackSlots> paths;  // KVR: paths[0]
};

fixture::RecordingSpec Spec(double seconds = kSeconds) {
    fixture::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = seconds;
    spec.video = {176, 144, kFps, kFps};
    return spec;
}

// One recording per family, made once per run and cached.
const Recording& RecordingOf(int family) {
    static std::map<int, Recording> made;
    auto it = made.find(family);
    if (it != made.end()) return it->second;
    const fs::path root = testsupport::FixtureCacheDir() / "playback" / std::to_string(family);
    fs::remove_all(root);
    fixture::WrittenRecording written;
    std::string error;
    bool ok = family == kFamilyKvr   ? fixture::WriteKvrRecording(root, Spec(), &written, &error)
              : family == kFamilyFlv ? fixture::WriteFlvRecording(root, Spec(), &written, &error)
                                     : fixture::WriteAviRecording(root, Spec(), &written, &error);
    EXPECT_TRUE(ok) << error;
    Recording r{family, {}};
    for (size_t i = 0; i < written.files.size() && i < kPlaybackSlots; ++i)
        r.paths[i] = written.files[i];
    return made[family] = r;
}

void Play(Player& player, const Recording& r, int second = -1, bool reverse = false) {
    if (r.family == kFamilyKvr)
        player.PlayKvr(r.paths[0], second, reverse);
    else
        player.PlayChannelSet(r.family, r.paths, 0, second, reverse);
}

HeadlessPlayer::Options Silent() {
    HeadlessPlayer::Options o;
    o.sound = false;
    return o;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ExpectEveryPictureOnceInOrder(const std::vector<int64_t>& shown, int64_t first,
                                   const char* what) {
    ASSERT_EQ(shown.size(), size_t(kFrames)) << what;
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], first + int64_t(i) * kFrameMs) << what << " #" << i;
}

class EveryFamily : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(EveryFamily, ForwardShowsEveryPictureOnceInOrderAndEnds) {
    const Recording& r = RecordingOf(GetParam());
    HeadlessPlayer headless(Silent());
    Play(headless.GetPlayer(), r);
    ASSERT_TRUE(headless.WaitForEnd(30000));
    for (int slot = 0; slot < 4; ++slot)
        ExpectEveryPictureOnceInOrder(headless.Window(slot).Shown(), 0, "forward");
    EXPECT_EQ(headless.State().at_end.load(), 1);
    EXPECT_EQ(headless.LastPositionValue() / 2, kSeconds - 1);
}

TEST_P(EveryFamily, ReverseShowsGroupsLastToFirst) {
    const Recording& r = RecordingOf(GetParam());
    HeadlessPlayer headless(Silent());
    Play(headless.GetPlayer(), r, -1, true);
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
                         ::testing::Values(kFamilyKvr, kFamilyAvi, kFamilyFlv));

TEST(Transport, PauseResumeStopAndPlayAgain) {
    const Recording& r = RecordingOf(kFamilyKvr);
    HeadlessPlayer headless(Silent());
    Player& player = headless.GetPlayer();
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
    const Recording& r = RecordingOf(kFamilyKvr);
    HeadlessPlayer headless(Silent());
    Player& player = headless.GetPlayer();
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
    const Recording& r = RecordingOf(kFamilyKvr);
    HeadlessPlayer headless(Silent());
    Player& player = headless.GetPlayer();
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
    const Recording& r = RecordingOf(kFamilyKvr);
    HeadlessPlayer headless(Silent());
    Player& player = headless.GetPlayer();
    player.SetSpeedPosition(6);  // x4
    player.SetChannelClosed(2, true);
    Play(player, r);
    ASSERT_TRUE(headless.WaitForEnd(30000));
    EXPECT_EQ(headless.Window(0).Shown(), (std::vector<int64_t>{0, 1000, 2000, 3000}));
    EXPECT_TRUE(headless.Window(2).Shown().empty());
    EXPECT_EQ(headless.Window(3).ShownCount(), 4u);
}

TEST(Transport, DoubleSpeedShowsEveryPictureWithoutSound) {
    const Recording& r = RecordingOf(kFamilyKvr);
    HeadlessPlayer headless({});
    Player& player = headless.GetPlayer();
    player.SetSpeedPosition(5);  // x2
    Play(player, r);
    ASSERT_TRUE(headless.WaitForEnd(30000));
    ExpectEveryPictureOnceInOrder(headless.Window(1).Shown(), 0, "x2");
    EXPECT_EQ(headless.AudioMs(), 0);
}

TEST(Transport, MissingFileDoesNotPlay) {
    HeadlessPlayer headless(Silent());
    Player& player = headless.GetPlayer();
    {
        std::lock_guard lock(headless.State().names_mutex);
        headless.State().requested_kvr = "/nonexistent/20260314081500_1000.kvr";
    }
    player.PlayForward();
    EXPECT_EQ(player.PlayMode(), kStopped);
    EXPECT_FALSE(player.ReaderRunning(kFamilyKvr));
}
