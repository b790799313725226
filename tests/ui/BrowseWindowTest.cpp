#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "fixture/KvrRecording.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/RecordingFamilies.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "platform/RecordingShell.h"
#include "playback/Player.h"
#include "playback/PlayerCore.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/PlaybackControls.h"

// Second play, seeks while paused and turns of direction as the window's
// user gives them: the buttons and the position slider's seek message.

namespace {

namespace fs = std::filesystem;
constexpr int kChannels = 4;
constexpr int kSeconds = 30;
constexpr int kFrameMs = 40;

// Four channels with a key frame a second, long enough to browse in.
const std::string& Recording() {
    static const std::string made = [] {
        fixture::RecordingSpec spec;
        spec.channels = kChannels;
        spec.seconds = kSeconds;
        spec.video = {160, 120, 25, 25};
        spec.start.minute = 50;
        const fs::path root = testsupport::FixtureCacheDir() / "browse_window";
        fs::remove_all(root);
        return testsupport::WriteKvrFile(root, spec);
    }();
    return made;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
    return testsupport::WaitUntil(done, timeout_ms, 5);
}

struct BrowseWindow : ::testing::Test, testsupport::MainWindowHost {
    void SetUp() override {
        Open(Recording());
        ASSERT_TRUE(WaitUntil([&] { return Shown(0) > 0; }, 20000));
    }
    // The timestamp of the picture a channel's window shows (0: none).
    int64_t Shown(int slot) const { return dlg->Layout()->Window(slot)->ShownTimestamp(); }
    bool AllShow(int64_t t) const {
        for (int slot = 0; slot < kChannels; ++slot)
            if (Shown(slot) != t) return false;
        return true;
    }
    // Waits until the first window has shown one picture for `still_ms`.
    int64_t Settled(int still_ms = 400) {
        WaitUntil([&] { return !dlg->Core().Walking(); }, 5000);  // a jump's walk has ended
        int64_t seen = Shown(0);
        auto since = std::chrono::steady_clock::now();
        const auto end = since + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            QTest::qWait(10);
            if (Shown(0) != seen) {
                seen = Shown(0);
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >=
                       std::chrono::milliseconds(still_ms)) {
                break;
            }
        }
        return seen;
    }
};

}  // namespace

// A seek from the position slider while paused shows the target second's
// first picture in every window and stays paused; a later seek and Play go
// on from there.
TEST_F(BrowseWindow, SeekWhilePausedShowsTheTargetAndStaysPaused) {
    Command(ctl::kPlay);  // pause
    ASSERT_EQ(dlg->Core().PlayMode(), kPausedForward);
    for (int second : {12, 5, 21}) {
        SCOPED_TRACE(second);
        emit dlg->Wave()->SeekRequested(second);  // the position slider's request
        QApplication::processEvents();
        ASSERT_TRUE(WaitUntil([&] { return AllShow(second * 1000); }))
            << Shown(0) << " " << Shown(1) << " " << Shown(2) << " " << Shown(3);
        EXPECT_EQ(Settled(), second * 1000) << "the pictures moved on";
        EXPECT_TRUE(AllShow(second * 1000));
        EXPECT_EQ(dlg->Core().PlayMode(), kPausedForward);
        EXPECT_EQ(PlaybackControls::PictureOf(dlg->Controls()->Button(ctl::kPlay)), picture::kPlay);
    }
    Command(ctl::kPlay);
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) >= 21000 + 5 * kFrameMs; }));
}

// Second play browses key pictures; one press of Play plays on at x1 from
// the picture on screen.
TEST_F(BrowseWindow, PlayAfterSecondPlayResumesWithOnePress) {
    Command(ctl::kSecondPlay);
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) >= 8000; }));
    const int64_t browsed = Shown(0);
    EXPECT_EQ(browsed % 1000, 0) << "second play shows key pictures only";
    Command(ctl::kPlay);
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);
    EXPECT_EQ(PlaybackControls::PictureOf(dlg->Controls()->Button(ctl::kPlay)), picture::kPause);
    // Every picture from about where the browse stood, at x1.
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) % 1000 != 0; }));
    const int64_t resumed = Shown(0);
    EXPECT_GE(resumed, browsed);
    EXPECT_LT(resumed, browsed + 2000) << "browsed on after Play";
    EXPECT_EQ(dlg->Controls()->SpeedLabel()->text(), "x1");
    // Every picture from there on, not key pictures.
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) >= resumed + 3 * kFrameMs; }));
    EXPECT_NE(Shown(0) % 1000, 0);
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);
}

// Turning from forward to reverse and back goes on from the picture on
// screen, not from where the reader had read to.
TEST_F(BrowseWindow, TurnsGoOnFromThePictureOnScreen) {
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) >= 4500; }));
    Command(ctl::kPlay);  // pause, so the picture on screen is known
    const int64_t forward_at = Settled();
    Command(ctl::kReverse);
    ASSERT_EQ(dlg->Core().PlayMode(), kPlayingReverse);
    // Reverse pictures count back from the end of the recording.
    const int64_t duration = kSeconds * 1000;
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) > 0 && duration - Shown(0) < forward_at; }));
    const int64_t first_back = duration - Shown(0);
    EXPECT_LE(forward_at - first_back, 2 * kFrameMs) << "from " << forward_at;
    ASSERT_TRUE(WaitUntil([&] { return duration - Shown(0) <= forward_at - 500; }));
    Command(ctl::kReverse);  // pause
    const int64_t paused = Settled();
    const int64_t reverse_at = duration - paused;
    Command(ctl::kPlay);
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) != paused && Shown(0) > 0; }));
    EXPECT_LE(std::abs(Shown(0) - reverse_at), 2 * kFrameMs) << "from " << reverse_at;
}
