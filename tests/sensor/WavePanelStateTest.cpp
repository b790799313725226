/*
 * Drives the wave panel's state through runs, seeks and cut points, with a recorder standing in
 * for the main window. Positions and user actions go in by method calls; seeks, pauses and cuts
 * come out through callbacks, and the tests compare both sides. A run must be started before
 * positions count, and a seek holds the slider until it is reported done.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/WavePanelState.h"

namespace {
using Notice = WavePanelState::Notice;

// What the panel asked of the main window.
struct Asked {
    std::vector<int> seeks;
    int pauses = 0;
    std::vector<std::pair<int, int>> cuts;
    // The callbacks capture this object's address, so it must outlive the panel and stay where it
    // is; the tests declare it first for that reason.
    WavePanelState::Requests Requests() {
        return {[this](int second) { seeks.push_back(second); }, [this] { ++pauses; },
                [this](int start, int end) { cuts.emplace_back(start, end); }};
    }
};
}  // namespace

TEST(WavePanelState, RunFollowsPositionForwardAndReverse) {
    Asked main_window;
    WavePanelState panel(main_window.Requests());
    // A position is twice the second, plus 1 when playing in reverse, so 2 * 30 means second 30
    // forward.
    panel.SetPosition(2 * 30, 60);
    EXPECT_EQ(panel.SliderPosition(), 0);  // idle: positions ignored
    EXPECT_EQ(panel.StartRun(0), Notice::kTimeStampInvalid);
    EXPECT_TRUE(panel.Idle());
    EXPECT_EQ(panel.StartRun(3725), Notice::kNone);
    // The refused value 0 gives no notice during a run, and the length stays 3725.
    EXPECT_EQ(panel.StartRun(0), Notice::kNone);  // only while idle
    EXPECT_EQ(panel.SliderMaximum(), 3725);

    panel.SetPosition(2 * 3661, 3725);
    EXPECT_EQ(panel.SliderPosition(), 3661);
    EXPECT_EQ(panel.TimeText(), "01:01:01/01:02:05");
    // With the recording's start, the clock time leads (2015-03-14 08:15:00 UTC).
    panel.SetRecordingStart(1426320900);
    panel.SetPosition(2 * 28, 3725);
    EXPECT_EQ(panel.TimeText(), "08:15:28 (00:00:28 / 01:02:05)");
    // Reverse positions count from the end: 3725 - 3700 = 25 seconds into the recording.
    panel.SetPosition(2 * 3700 + 1, 3725);  // reverse: the clock counts back too
    EXPECT_EQ(panel.TimeText(), "08:15:25 (00:00:25 / 01:02:05)");
    panel.SetRecordingStart(0);
    panel.SetPosition(2 * 25 + 1, 3725);  // reverse: counted back from the end
    EXPECT_EQ(panel.SliderPosition(), 3700);
    // 3725 - 9999 is negative, so the slider stops at 0.
    panel.SetPosition(2 * 9999 + 1, 3725);
    EXPECT_EQ(panel.SliderPosition(), 0);

    panel.SliderMoved(100);
    EXPECT_EQ(main_window.seeks, std::vector<int>{100});
    panel.SetPosition(2 * 50, 3725);
    EXPECT_EQ(panel.SliderPosition(), 100);  // seeking: the slider stays
    panel.SeekingDone();
    panel.SetPosition(2 * 50, 3725);
    EXPECT_EQ(panel.SliderPosition(), 50);

    panel.EndRun();
    EXPECT_TRUE(panel.Idle());
    EXPECT_EQ(panel.TimeText(), "");
}

TEST(WavePanelState, CutPoints) {
    Asked main_window;
    WavePanelState panel(main_window.Requests());
    panel.StartRun(60);
    // A reverse cut point is refused and not stored, as the counts below show.
    EXPECT_EQ(panel.SetCutPoint(true), Notice::kReversePlay);
    panel.SetPosition(2 * 20, 60);
    panel.SetCutPoint(false);
    EXPECT_EQ(panel.CanCutVideo(false), Notice::kNeedMoreCutPoints);
    panel.SetCutPoint(false);  // same second: nothing changes
    EXPECT_EQ(panel.CutCount(), 1);
    // The earlier second is added last, yet the points come back in ascending order, so a cut runs
    // from 10 to 20.
    panel.SetPosition(2 * 10, 60);
    panel.SetCutPoint(false);
    EXPECT_EQ(panel.CutCount(), 2);
    EXPECT_EQ(panel.CutSecond(0), 10);
    EXPECT_EQ(panel.CutSecond(1), 20);
    EXPECT_EQ(main_window.pauses, 1);
    EXPECT_EQ(panel.CanCutVideo(true), Notice::kReversePlay);
    EXPECT_EQ(panel.CanCutVideo(false), Notice::kNone);

    // Requesting the cut hands over the pair, empties the list and leaves the panel seeking.
    panel.CutRequested();
    EXPECT_EQ(main_window.cuts, (std::vector<std::pair<int, int>>{{10, 20}}));
    EXPECT_EQ(panel.CutCount(), 0);
    EXPECT_TRUE(panel.Seeking());

    panel.SetCutPoint(false);
    panel.DeleteCutPoint();
    // Deleting with no point left does nothing; the count stays at 0.
    panel.DeleteCutPoint();
    EXPECT_EQ(panel.CutCount(), 0);
}
