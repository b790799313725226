#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/ACMovieFilter.h"
#include "engine/ACSnapshotFilter.h"
#include "engine/EngineSettings.h"
#include "engine/ReaderRunEvents.h"
#include "engine/TimestampMarkers.h"
#include "engine/VideoSink.h"
#include "fixtures/TestSupport.h"
#include "platform/MsSleep.h"

namespace {

using namespace std::chrono_literals;

constexpr int kW = 32;
constexpr int kH = 16;

// Waits up to `timeout` for the condition.
template <typename F>
bool Eventually(F condition, std::chrono::milliseconds timeout = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// The steady clock, moved on by the test.
class SkippingClock : public MsClock {
  public:
    int64_t NowMs() const override { return SteadyNowMs() + skipped_.load(); }
    void Skip(int64_t ms) { skipped_ += ms; }

  private:
    std::atomic<int64_t> skipped_{0};
};

bool Shown(const RecordingVideoSink& sink, int64_t timestamp) {
    for (const auto& r : sink.Records())
        if (r.timestamp == timestamp) return true;
    return false;
}

// A filter with windows on slots 0 and 1. Pictures are put straight into a
// slot's picture pool, as its decoding thread would.
class FilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        param.channel_count = 2;
        param.windows[0] = &sinks[0];
        param.windows[1] = &sinks[1];
        filter.InitFilter(&param);
    }
    void TearDown() override { filter.FinalFilter(); }

    // Decoded pictures become visible when the next frame is taken, so the
    // last one passed stays current.
    void AddPictures(int slot, std::initializer_list<int64_t> timestamps) {
        ACMovieList& pool = filter.PicturePool(slot);
        ACObjectLock lock(pool);
        for (int64_t ts : timestamps) {
            ACMovieFrame* frame = nullptr;
            ASSERT_EQ(pool.TakeFreeFrame(kW * kH * 3 / 2, &frame), 1);
            frame->timestamp = ts;
            frame->length = kW * kH * 3 / 2;
            frame->width = kW;
            frame->height = kH;
            std::fill(frame->payload, frame->payload + frame->length, static_cast<uint8_t>(100));
        }
        pool.CommitCurrent();
    }

    ReaderRunEvents runs;
    FixedEngineSettings settings;
    RecordingVideoSink sinks[2] = {RecordingVideoSink({64, 32}), RecordingVideoSink({64, 32})};
    ACParam param;
    SkippingClock clock;
    ACMovieFilter filter{runs, &settings, {}, &clock};
};

TEST_F(FilterTest, PacketsNeedARunningReader) {
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(filter.InputData(0, 28, 40, data, 4, kW, kH, 0), 1);
    EXPECT_EQ(filter.InputData(12, 28, 40, data, 4, kW, kH, 0), 1);
    EXPECT_EQ(filter.InputData(-1, 28, 40, data, 4, kW, kH, 0), 1);
    ACObjectLock lock(filter.PacketQueue(0));
    EXPECT_TRUE(filter.PacketQueue(0).IsEmpty());
}

// A marker that a full queue refuses is retried until stored, unless the
// caller gives up (a reader told to quit while the pictures are paused).
TEST(FilterMarkers, MarkerIntoAFullQueueGivesUpWhenAsked) {
    ReaderRunEvents runs;
    runs.For(RecordingContainer::Kvr).Set();
    FixedEngineSettings settings;
    ACMovieFilter filter{runs, &settings};  // no threads: nothing drains the queues
    const uint8_t data[4] = {1, 2, 3, 4};
    while (filter.InputData(0, 28, 40, data, 4, kW, kH, 0) == 1) {
    }
    int asked = 0;
    EXPECT_EQ(filter.InputData(kMarkerEndOfStream, [&] { return ++asked == 3; }), 0);
    EXPECT_EQ(asked, 3);
}

// A picture is shown once the clock reaches its time and stays until the
// clock reaches the next one; pictures the clock has passed by more than a
// picture are skipped, so a late slot joins the others at the clock's moment.
TEST_F(FilterTest, PicturesFollowTheClock) {
    filter.CurDTS(900, 40, 16, false);
    AddPictures(0, {1000, 1040});
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sinks[0].Count(), 0u) << "a picture ahead of the clock is not shown";

    filter.CurDTS(1000, 40, 16, false);
    ASSERT_TRUE(Eventually([&] { return Shown(sinks[0], 1000); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Shown(sinks[0], 1040));
    filter.CurDTS(1040, 40, 16, false);
    ASSERT_TRUE(Eventually([&] { return Shown(sinks[0], 1040); }));

    // More than a picture late: 1080 is skipped, 1120 shown on the way.
    AddPictures(0, {1080, 1120, 1160, 1200});
    filter.CurDTS(1170, 40, 16, false);
    ASSERT_TRUE(Eventually([&] { return Shown(sinks[0], 1160); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Shown(sinks[0], 1080));
    EXPECT_TRUE(Shown(sinks[0], 1120));
    EXPECT_FALSE(Shown(sinks[0], 1200));
    EXPECT_EQ(filter.DroppedPictures(0), 1u);

    // The end of the stream leaves the clock at the last picture's time.
    filter.CurDTS(kMarkerEndOfStream, 0, 16, false);
    EXPECT_EQ(filter.ClockTimestamp(), 1170);
}

TEST_F(FilterTest, BlankPictureAndClosedSlot) {
    testsupport::TempDir dir;
    FixedEngineSettings snapshot_settings(dir.path().string() + "/");
    ACSnapshotFilter saver(&snapshot_settings);
    filter.SetFilter(&saver);
    filter.SetSlotClosed(1, true);
    saver.RequestSnapshot(1);
    // Nothing arrives: after four seconds of the filter's clock both windows
    // turn blank, the closed one saying so.
    const int64_t began = clock.NowMs();
    ASSERT_TRUE(Eventually([&] {
        clock.Skip(100);
        return sinks[0].Count() > 0 && sinks[1].Count() > 0;
    }));
    EXPECT_GT(clock.NowMs() - began, 4000);
    EXPECT_EQ(sinks[0].LastImage().text, "");
    EXPECT_EQ(sinks[0].LastImage().width, 64);
    EXPECT_EQ(sinks[1].LastImage().text, "Closed");
    filter.FinalFilter();  // no thread uses the snapshot writer any more
    ASSERT_TRUE(saver.WaitIdle(5000));
    // The snapshot of a closed slot is the blank 176 x 144 picture.
    ASSERT_TRUE(std::filesystem::exists(dir / "2"));
    for (const auto& file : std::filesystem::directory_iterator(dir / "2"))
        EXPECT_EQ(std::filesystem::file_size(file.path()), 54u + 144 * 176 * 3);
}

// A pause stands at the clock: pictures the clock passed before the pause,
// decoded only after it, are still shown, the latest one due last, and
// nothing after it. A freeze on screen keeps the picture shown.
TEST_F(FilterTest, PauseStandsOnTheClocksPicture) {
    for (const int freeze : {ACFilterClock::kFreezeAtClock, ACFilterClock::kFreezeOnScreen}) {
        SCOPED_TRACE(freeze);
        filter.EmptyData();
        filter.PushFrame(ACFilterClock::kFreezeNone);
        filter.CurDTS(1000, 40, 16, false);
        AddPictures(0, {1000});
        ASSERT_TRUE(Eventually([&] { return Shown(sinks[0], 1000); }));
        filter.CurDTS(1120, 40, 16, false);  // the clock moved on; the decoder lags
        filter.PushFrame(freeze);
        filter.PushFrame(ACFilterClock::kFreezeAtClock);  // the clock's own pause follows
        AddPictures(0, {1040, 1080, 1120, 1160});
        if (freeze == ACFilterClock::kFreezeAtClock) {
            ASSERT_TRUE(Eventually([&] { return Shown(sinks[0], 1120); }));
        }
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(Shown(sinks[0], 1160));
        EXPECT_EQ(sinks[0].Records().back().timestamp,
                  freeze == ACFilterClock::kFreezeAtClock ? 1120 : 1000);
        sinks[0].Clear();
    }
}

// A snapshot asked for while paused is served by a repaint of the frozen picture.
TEST_F(FilterTest, SnapshotOfAFrozenPicture) {
    testsupport::TempDir dir;
    FixedEngineSettings snapshot_settings(dir.path().string() + "/");
    ACSnapshotFilter saver(&snapshot_settings);
    filter.SetFilter(&saver);
    filter.CurDTS(1000, 40, 16, false);
    AddPictures(0, {1000, 1040});
    ASSERT_TRUE(Eventually([&] { return Shown(sinks[0], 1000); }));
    filter.PushFrame(1);
    const size_t before = sinks[0].Count();
    ASSERT_TRUE(Eventually([&] { return sinks[0].Count() > before + 1; }));  // repainting
    saver.RequestSnapshot(0);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(dir / "1"); }));
    filter.FinalFilter();  // no thread uses the snapshot writer any more
    ASSERT_TRUE(saver.WaitIdle(5000));
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(dir / "1")) {
        ++files;
        EXPECT_EQ(std::filesystem::file_size(file.path()), 54u + kH * kW * 3);
    }
    EXPECT_EQ(files, 1);
}

// A -2 marker discards the pictures decoded before it. The next
// recording's pictures wait until the clock has left the old recording too
// (its time there says nothing about them), then follow the clock.
TEST_F(FilterTest, LeaveMarkerDiscardsDecodedPictures) {
    filter.PushFrame(1);
    filter.CurDTS(5000, 40, 16, false);
    AddPictures(0, {6000, 6040, 6080});
    filter.InputData(kMarkerLeave);
    filter.InputData(kMarkerNewRecording);  // commits the -2 frame
    ASSERT_TRUE(Eventually([&] {
        ACObjectLock lock(filter.PicturePool(0));
        return filter.PicturePool(0).ReadyCount() == 1;
    }));
    filter.PushFrame(0);
    ASSERT_TRUE(Eventually([&] {
        ACObjectLock lock(filter.PicturePool(0));
        return filter.PicturePool(0).ReadyCount() == 0;
    }));
    AddPictures(0, {40, 80});  // commits the -1 frame
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Shown(sinks[0], 40)) << "shown by the old recording's time";
    filter.CurDTS(kMarkerLeave, 0, 16, false);
    filter.CurDTS(kMarkerNewRecording, 0, 16, false);
    filter.CurDTS(40, 40, 16, false);
    ASSERT_TRUE(Eventually([&] { return Shown(sinks[0], 40); }));
    for (int64_t ts : {6000, 6040, 6080, 80}) EXPECT_FALSE(Shown(sinks[0], ts));
}

// Once every slot has shown all its pictures and taken the end-of-stream
// marker, the filter says so; a flush ends that.
TEST_F(FilterTest, EndOfStreamPresented) {
    filter.CurDTS(1040, 40, 16, false);
    AddPictures(0, {1040});
    EXPECT_FALSE(filter.AllAtStreamEnd());
    filter.InputData(kMarkerEndOfStream);
    ASSERT_TRUE(Eventually([&] { return filter.AllAtStreamEnd(); }));
    EXPECT_TRUE(Shown(sinks[0], 1040));
    filter.EmptyData();
    EXPECT_FALSE(filter.AllAtStreamEnd());
}

// EmptyData returns once every slot's presentation thread has acknowledged:
// the clock timestamp, which only those threads clear, is 0 afterwards.
TEST_F(FilterTest, FlushHandshake) {
    runs.For(RecordingContainer::Kvr).Set();
    const uint8_t data[4] = {};
    for (int slot = 0; slot < ACMovieFilter::kSlots; ++slot)
        filter.InputData(slot, 28, 40, data, 4, 0, 0, 0);
    AddPictures(0, {7000, 7040});
    for (bool frozen : {false, true}) {
        filter.PushFrame(frozen ? 1 : 0);
        filter.CurDTS(7000, 40, 16, false);
        filter.EmptyData();
        EXPECT_EQ(filter.ClockTimestamp(), 0) << "frozen " << frozen;
        ACObjectLock lock(filter.PicturePool(0));
        EXPECT_EQ(filter.PicturePool(0).ReadyCount(), 0);
    }
    filter.FinalFilter();
    filter.EmptyData();  // without threads it returns at once
}

// The owner's thread and a reader thread flushing at once both return.
TEST_F(FilterTest, ConcurrentFlushesBothReturn) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> done{false};
        std::thread other([&] {
            filter.EmptyData();
            done = true;
        });
        filter.EmptyData();
        ASSERT_TRUE(Eventually([&] { return done.load(); })) << "round " << round;
        other.join();
    }
}

}  // namespace
