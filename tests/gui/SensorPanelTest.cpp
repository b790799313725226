/*
 * Runs a four-channel recording in the real main window and checks the sensor panel against it.
 * The first half of the test samples the slider, the newest sample time and a grab of the plot at
 * two moments of playback, then compares them. The second half lets playback run on to set two cut
 * points, replaces the save dialog with a callback and measures the written clips with ffprobe.
 * The steps share one running playback, so their order matters: each wait builds on the slider
 * position the one before it reached.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QTest>

#include "app/AppContext.h"
#include "fixture/KvrRecording.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "gui/GuiFixtures.h"
#include "platform/RecordingShell.h"
#include "sensor/ScopeModel.h"
#include "sensor/widgets/COScopeCtrl.h"
#include "sensor/widgets/CWaveDlg.h"
#include "ui/COrvexDlg.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    return testsupport::WaitUntil(done, timeout_ms, 20);
}

// Distinct values each axis took over the newest samples.
std::array<size_t, 3> AxisVariety(const ScopeModel& model) {
    // Sets keep one entry per distinct reading, so x values 0.1, 0.1, 0.3 count as 2. A constant
    // axis gives 1 and an empty model gives 0; both fail the caller's check for more than 1.
    std::array<std::set<double>, 3> seen;
    for (const ScopeModel::Sample& s : model.Recent(30)) {
        seen[0].insert(s.x);
        seen[1].insert(s.y);
        seen[2].insert(s.z);
    }
    return {seen[0].size(), seen[1].size(), seen[2].size()};
}

double ImageDifference(const QImage& a, const QImage& b) {
    // Images that can't be compared count as unchanged, so the caller's check for a visible change
    // fails instead of passing on a bad grab.
    if (a.size() != b.size() || a.isNull()) return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    // Mean grey difference per sampled pixel, with every second row and column read. A 200x100
    // image has 100 * 50 = 5000 samples, so 50 of them differing by one level give 0.01, the
    // caller's threshold.
    return sum / ((a.width() / 2.0) * (a.height() / 2.0));
}

double ProbeSeconds(const std::string& path) {
    std::string out;
    // A failing ffprobe gives -1 and output that isn't a number gives 0 from atof, so callers can
    // poll for a value above 0 while a clip is missing or unfinished.
    if (testsupport::RunCommand(
            "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "' 2>/dev/null",
            &out) != 0)
        return -1;
    return std::atof(out.c_str());
}

// Plays the recording in the real main window: the graph follows the
// position, and a cut of channels 1 and 2 from the panel writes two clips.
TEST(SensorPanel, GraphFollowsPlaybackAndCutWritesTwoClips) {
    const std::string recording = FourChannelRecording("gui_sensor_four", 176, 144);
    ASSERT_FALSE(recording.empty());
    testsupport::MainWindowHost host;
    COrvexDlg& dlg = host.Open(recording);
    CWaveDlg* wave = dlg.Wave();
    const ScopeModel& model = wave->Scope()->Model();

    ASSERT_TRUE(WaitUntil([&] { return wave->State().SliderPosition() >= 3; }, 30000))
        << "the position slider does not move";
    // The plot, slider and newest time are taken together as the baseline; the wait that follows
    // must come after them, or there would be no playback to compare.
    const QImage before = wave->Scope()->grab().toImage();
    const int slider_before = wave->State().SliderPosition();
    const int64_t newest_before = model.LatestValues().time_ms;
    ASSERT_TRUE(
        WaitUntil([&] { return wave->State().SliderPosition() >= slider_before + 1; }, 5000));
    QTest::qWait(300);
    const int slider_after = wave->State().SliderPosition();
    const int64_t newest_after = model.LatestValues().time_ms;
    EXPECT_GT(newest_after, newest_before) << "no new samples while playing";
    // Sample times are clock times; the slider counts from the recording's
    // start. The readers hand records over as they read, a little ahead of
    // the pictures shown, so the graph may lead the slider by their queue.
    const int64_t graph_second = newest_after / 1000 - wave->RecordingStart();
    // Both sides are whole seconds: with a start of 1000 and a newest sample at 1012400 ms, the
    // graph is at 1012 - 1000 = 12. A slider at 10 accepts 9 to 13.
    EXPECT_GE(graph_second, slider_after - 1) << "slider at second " << slider_after;
    EXPECT_LE(graph_second, slider_after + 3) << "slider at second " << slider_after;
    for (size_t variety : AxisVariety(model)) EXPECT_GT(variety, 1u) << "an axis stands still";
    EXPECT_GT(ImageDifference(before, wave->Scope()->grab().toImage()), 0.01)
        << "the plot does not change";

    // Cut points at the slider's seconds 5 and 15.
    ASSERT_TRUE(WaitUntil([&] { return wave->State().SliderPosition() >= 5; }, 10000));
    // Playback isn't paused for the cut, so the slider may move on between the poll and this call;
    // the checks below therefore allow one second either way.
    wave->SetCutPoint();
    ASSERT_TRUE(WaitUntil([&] { return wave->State().SliderPosition() >= 15; }, 20000));
    wave->SetCutPoint();
    ASSERT_EQ(wave->State().CutCount(), 2);
    const int from = wave->State().CutSecond(0), to = wave->State().CutSecond(1);
    EXPECT_NEAR(from, 5, 1);
    EXPECT_NEAR(to, 15, 1);

    const fs::path out = host.dir / "clips";
    fs::create_directories(out);
    std::string name_start;
    // Must be installed before CutVideo, which asks it for the file names. Returning true accepts
    // the dialog, and the captured name start lets the test find the clips afterwards.
    wave->SetSaveDialogRunner(
        [&](const QString&, const std::string& start, int, CWaveDlg::SaveResult* result) {
            name_start = start;
            result->paths[0] = (out / (start + "01.avi")).string();
            result->paths[1] = (out / (start + "02.avi")).string();
            result->folder = testsupport::QPath(out);
            result->save_param = 3;
            return true;
        });
    wave->CutVideo();
    ASSERT_FALSE(name_start.empty());
    const std::array<std::string, 2> clips = {(out / (name_start + "01.avi")).string(),
                                              (out / (name_start + "02.avi")).string()};
    // Polls because the files may still be growing when CutVideo returns; a positive duration
    // shows that ffprobe can read the clip.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return std::all_of(clips.begin(), clips.end(),
                               [](const std::string& c) { return ProbeSeconds(c) > 0; });
        },
        60000))
        << "no readable clips in " << out << "; messages shown: " << host.shell.Messages().size();
    // The expected length comes from the stored cut seconds, not from 5 and 15, so late cut points
    // don't add to the error. Cuts at 5 and 16 accept 9.5 to 12.5 seconds.
    for (const std::string& clip : clips) EXPECT_NEAR(ProbeSeconds(clip), to - from, 1.5) << clip;
    for (int ch = 3; ch <= 4; ++ch)
        EXPECT_FALSE(fs::exists(out / (name_start + "0" + std::to_string(ch) + ".avi")));
}

}  // namespace
