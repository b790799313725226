#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/ACAudioClock.h"
#include "engine/ACFilterClock.h"
#include "engine/ACPlayClock.h"
#include "engine/ReaderRunEvents.h"
#include "engine/TimestampMarkers.h"
#include "platform/MessageTarget.h"
#include "platform/MsSleep.h"
#include "platform/WindowMessages.h"

namespace {

using namespace std::chrono_literals;

// Records the sleeps asked for and returns at once; its time moves by the
// sleeps alone.
class RecordingSleeper : public Sleeper {
  public:
    void SleepMs(int ms) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
        now_us_ += int64_t{ms} * 1000;
    }
    int64_t NowUs() const override {
        std::lock_guard lock(mutex_);
        return now_us_;
    }
    std::vector<int> Sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<int> sleeps_;
    int64_t now_us_ = 1'000'000;
};

// What the filter is told.
class RecordingFilter : public ACFilterClock {
  public:
    struct Call {
        int64_t timestamp;
        int wait;
        int speed;
        bool reverse;
    };
    void CurDTS(int64_t timestamp, int wait, int speed, bool reverse) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({timestamp, wait, speed, reverse});
    }
    void PushFrame(int freeze) override { freeze_ = freeze; }
    void OneFrame(int step) override { step_ = step; }
    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool WaitForCalls(size_t n) const {
        for (int i = 0; i < 600 && Calls().size() < n; ++i) std::this_thread::sleep_for(5ms);
        return Calls().size() >= n;
    }
    std::atomic<int> freeze_{-1};
    std::atomic<int> step_{-1};

  private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// A sound player whose audio clock stands still at a given time.
class FixedAudioClock : public ACAudioClock {
  public:
    explicit FixedAudioClock(int64_t at) : at_(at) {}
    void Pause(int pause) override { paused_ = pause; }
    void SetSpeed(int speed) override { speed_ = speed; }
    int64_t GetAudioClock() override { return at_; }
    const int64_t at_;
    std::atomic<int> paused_{-1};
    std::atomic<int> speed_{0};
};

struct ClockRun {
    std::vector<int> sleeps;
    std::vector<RecordingFilter::Call> calls;
    std::vector<RecordingMessageTarget::Message> positions;
};

// Pushes the timestamps, gives one command and collects what the clock did
// once it has told the filter `expected_calls` times.
ClockRun Play(std::vector<int64_t> timestamps, int state, uint32_t speed, size_t expected_calls,
              ACAudioClock* sound = nullptr, uint32_t reverse = 0) {
    ReaderRunEvents runs;
    runs.For(RecordingContainer::Kvr).Set();
    RecordingMessageTarget owner;
    RecordingSleeper sleeper;
    RecordingFilter filter;
    ACPlayClock clock(&owner, runs, &sleeper);
    for (int64_t t : timestamps) EXPECT_EQ(clock.PushDTS(t, 60'000, reverse), 1);
    clock.SetSpeed(speed);
    clock.Start(&filter, sound);
    clock.SetState(state);
    EXPECT_TRUE(filter.WaitForCalls(expected_calls));
    clock.Stop();
    return {sleeper.Sleeps(), filter.Calls(), owner.MessagesOf(mainmsg::kPosition)};
}

// Every picture's time, 40 ms apart, from `from` up to `to` (not included).
std::vector<int64_t> EveryPicture(int64_t from, int64_t to) {
    std::vector<int64_t> times;
    for (int64_t t = from; t < to; t += 40) times.push_back(t);
    return times;
}

TEST(PlayClock, Pacing) {
    struct Case {
        const char* what;
        std::vector<int64_t> timestamps;
        int state;
        uint32_t speed;
        std::vector<int> sleeps;
    };
    const Case cases[] = {
        {"normal speed", {1000, 1040, 1080}, ACPlayClock::kPlay, 16, {40, 40}},
        {"4x", {1000, 1040, 1080}, ACPlayClock::kPlay, 64, {10, 10}},
        {"1/16x", {1000, 1040}, ACPlayClock::kPlay, 1, {640}},
        // 2.5 ms a gap: the sleeps' rounding does not add up.
        {"16x", {1000, 1040, 1080, 1120, 1160}, ACPlayClock::kPlay, 256, {3, 2, 3, 2}},
        {"a first picture at 0 is paced", {0, 40, 80}, ACPlayClock::kPlay, 16, {40, 40}},
        {"short gaps add up", {1000, 1015, 1030}, ACPlayClock::kPlay, 16, {30}},
        {"long jumps are cut", {1000, 6000}, ACPlayClock::kPlay, 16, {640}},
        {"speed not allowed", {1000, 1040}, ACPlayClock::kPlay, 20, {40}},
        {"second play", {1000, 2000, 3000, 3500}, ACPlayClock::kSecondPlay, 16, {40, 40}},
        {"second play adds up the gaps between pictures",
         EveryPicture(1000, 4000),
         ACPlayClock::kSecondPlay,
         16,
         {40, 40}},
        {"second play cuts long jumps", {1000, 61000}, ACPlayClock::kSecondPlay, 16, {640}},
        {"a leave marker resets the base",
         {1000, 1040, kMarkerLeave, 5000, 5040},
         ACPlayClock::kPlay,
         16,
         {40, 40}},
    };
    for (const Case& c : cases) {
        const ClockRun run = Play(c.timestamps, c.state, c.speed, c.timestamps.size());
        std::vector<int> paced;
        for (int s : run.sleeps)
            if (s > 0) paced.push_back(s);
        EXPECT_EQ(paced, c.sleeps) << c.what;
        ASSERT_EQ(run.calls.size(), c.timestamps.size()) << c.what;
    }
    // A stop consumes what is left as 0, without pacing.
    const ClockRun stopped = Play({1000, 2000}, ACPlayClock::kStop, 16, 1);
    ASSERT_EQ(stopped.calls.size(), 1u);
    EXPECT_EQ(stopped.calls[0].timestamp, 0);
    EXPECT_TRUE(stopped.sleeps.empty());
}

// Markers queued when a stop comes are never positions: none reaches the
// filter or the window as timestamp 0 (the window took a -1 read as 0 with
// duration 0 for an invalid time stamp), nor as a marker that would end a run
// or move on to the next recording.
TEST(PlayClock, MarkersAfterAStopAreNoPositions) {
    ReaderRunEvents runs;
    runs.For(RecordingContainer::Kvr).Set();
    RecordingMessageTarget owner;
    RecordingSleeper sleeper;
    RecordingFilter filter;
    ACPlayClock clock(&owner, runs, &sleeper);
    for (int64_t t : {kMarkerNewRecording, kMarkerLeave, kMarkerEndOfStream})
        EXPECT_EQ(clock.PushDTS(t, 0, 0), 1);  // markers carry no duration
    EXPECT_EQ(clock.PushDTS(1000, 60'000, 0), 1);
    clock.Start(&filter, nullptr);
    // Each stop takes one entry; the fourth is the ordinary timestamp.
    for (int i = 0; i < 100 && filter.Calls().empty(); ++i) {
        clock.SetState(ACPlayClock::kStop);
        std::this_thread::sleep_for(10ms);
    }
    clock.Stop();
    const auto calls = filter.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].timestamp, 0);
    const auto positions = owner.MessagesOf(mainmsg::kPosition);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].lparam, 0);
    EXPECT_EQ(positions[0].wparam, 60) << "a position carries the recording's duration";
}

// With sound, the clock sleeps only while the next picture is ahead of the
// sound being heard (900 and 1000 are not), and sets the sound player's speed.
TEST(PlayClock, AudioPaced) {
    FixedAudioClock sound(1000);
    const ClockRun run = Play({1000, 1040, 1100, 3000, 900}, ACPlayClock::kPlay, 16, 5, &sound);
    EXPECT_EQ(run.sleeps, (std::vector<int>{40, 100, 640}));
    EXPECT_EQ(sound.speed_, 16);
    EXPECT_EQ(sound.paused_, 0);
    ASSERT_EQ(run.calls.size(), 5u);
    EXPECT_EQ(run.calls[3].timestamp, 1100);
    EXPECT_EQ(run.calls[3].wait, 100);
}

// A step takes timestamps until it has moved at least 30 ms and reports
// where it stopped; a pause freezes the pictures without taking any.
TEST(PlayClock, StepAndPause) {
    const ClockRun step = Play({0, 10, 20, 40, 80}, ACPlayClock::kStep, 16, 1);
    ASSERT_EQ(step.calls.size(), 1u);
    EXPECT_EQ(step.calls[0].timestamp, 40);
    EXPECT_TRUE(step.sleeps.empty());

    const ClockRun short_step = Play({0, 10}, ACPlayClock::kStep, 16, 1);
    ASSERT_EQ(short_step.calls.size(), 1u);
    EXPECT_EQ(short_step.calls[0].timestamp, 10);  // the list ran out, not the "nothing" value

    ReaderRunEvents runs;
    runs.For(RecordingContainer::Avi).Set();
    RecordingSleeper sleeper;
    RecordingFilter filter;
    FixedAudioClock sound(0);
    ACPlayClock clock(nullptr, runs, &sleeper);
    clock.PushDTS(1000, 0, 0);
    clock.Start(&filter, &sound);
    clock.SetState(ACPlayClock::kPause);
    for (int i = 0; i < 200 && filter.freeze_ != 1; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(filter.freeze_, 1);
    EXPECT_EQ(filter.step_, 0);
    EXPECT_EQ(sound.paused_, 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(filter.Calls().empty());
}

TEST(PlayClock, PositionMessages) {
    std::vector<int64_t> timestamps;
    for (int64_t t = 0; t < 3000; t += 40) timestamps.push_back(t);
    for (uint32_t reverse : {0u, 1u}) {
        const ClockRun run =
            Play(timestamps, ACPlayClock::kPlay, 256, timestamps.size(), nullptr, reverse);
        ASSERT_EQ(run.positions.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(run.positions[i].lparam, 2 * i + static_cast<int>(reverse));
            EXPECT_EQ(run.positions[i].wparam, 60);
            EXPECT_FALSE(run.positions[i].sent);
        }
    }
    const ClockRun markers =
        Play({1000, kMarkerLeave, kMarkerEndOfStream}, ACPlayClock::kPlay, 16, 3);
    ASSERT_EQ(markers.positions.size(), 3u);
    EXPECT_EQ(markers.positions[1].lparam, kMarkerLeave);
    EXPECT_EQ(markers.positions[2].lparam, kMarkerEndOfStream);
}

TEST(PlayClock, TimestampsNeedARunningReader) {
    ReaderRunEvents runs;
    ACPlayClock clock(nullptr, runs);
    EXPECT_EQ(clock.PushDTS(1000, 0, 0), 1);
    runs.For(RecordingContainer::Flv).Set();
    for (int i = 0; i < 150; ++i) ASSERT_EQ(clock.PushDTS(i, 0, 0), 1);
    EXPECT_EQ(clock.PushDTS(2000, 0, 0), 0);  // full
    clock.ClearDTS();
    EXPECT_EQ(clock.PushDTS(2000, 0, 0), 1);
}

// Stop ends the thread inside the longest paced sleep (1/16x, a 640 ms gap:
// over ten seconds) at once, with the real 1 ms timer.
TEST(PlayClock, StopEndsALongSleep) {
    ReaderRunEvents runs;
    runs.For(RecordingContainer::Kvr).Set();
    RecordingFilter filter;
    auto clock = std::make_unique<ACPlayClock>(nullptr, runs);
    clock->PushDTS(1000, 0, 0);
    clock->PushDTS(1640, 0, 0);
    clock->SetSpeed(1);
    clock->Start(&filter, nullptr);
    clock->SetState(ACPlayClock::kPlay);
    ASSERT_TRUE(filter.WaitForCalls(1));
    std::this_thread::sleep_for(50ms);  // now inside the 10,240 ms sleep
    auto stopped = std::async(std::launch::async, [&] { clock->Stop(); });
    EXPECT_EQ(stopped.wait_for(3s), std::future_status::ready);
}

}  // namespace
