/*
 * Runs the wave panel against a real AppContext, a fake host and a recording shell. The tests call
 * the panel as the player would, then look at the shell's messages, the emitted signals, the
 * stored settings and what reached the host. Work that arrives through the event loop, such as
 * graph samples and posted messages, is awaited with qWaitFor, which keeps the loop running.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/AppContext.h"
#include "catalogue/widgets/CDVRCalendarCtrl.h"
#include "fixtures/TestSupport.h"
#include "platform/MessageTarget.h"
#include "platform/RecordingShell.h"
#include "sensor/widgets/COScopeCtrl.h"
#include "sensor/widgets/CWaveDlg.h"

namespace {

// Stands in for the player: a test sets the play direction through reverse and reads back the
// export paths the panel handed over.
class Host : public WaveHost {
  public:
    bool reverse = false;
    std::array<std::string, 12> paths;
    bool ReversePlay() const override { return reverse; }
    void SetExportPaths(const std::array<std::string, 12>& p) override { paths = p; }
    std::array<int, 4> RecordingFlags() const override { return {1, 0, 0, 10}; }
};

// The member order matters: members are built from top to bottom, so everything the dialog uses
// exists before it and is destroyed after it.
struct Panel {
    testsupport::TempDir dir;
    AppContext app{QString::fromStdString(dir.path().string())};
    Host host;
    RecordingShell shell;
    // An initializer used for its side effects: the shell is set and the language loaded before
    // the dialog on the next line is built. The value itself is always true.
    bool ready = (app.SetShell(&shell), app.GetLanguage().LoadLanguage(), true);
    CWaveDlg dialog{app, &host};
    std::vector<QString> Messages() const { return shell.Messages(); }
};

}  // namespace

TEST(CWaveDlg, ZeroDurationSaysTimeStampInvalidOnceInTheLanguage) {
    Panel panel;
    panel.app.SetLanguage("", "German");
    panel.dialog.StartRun(0);
    EXPECT_EQ(panel.Messages(),
              std::vector<QString>{QString::fromUtf8("Zeitstempel ist ungültig")});
    EXPECT_TRUE(panel.dialog.State().Idle());
    panel.dialog.StartRun(120);
    // Still one message: the valid duration adds none, and the run leaves the idle state.
    EXPECT_EQ(panel.Messages().size(), 1u);
    EXPECT_FALSE(panel.dialog.State().Idle());
}

TEST(CWaveDlg, CutPointsToExportRequest) {
    Panel panel;
    panel.dialog.SetRecordingStart(1767089700);  // 2025-12-30 10:15:00
    panel.dialog.StartRun(60);
    // The position counts half seconds, so 2 * 15 is second 15 of the 60.
    panel.dialog.SetPosition(2 * 15, 60);
    panel.dialog.SetCutPoint();
    panel.dialog.CutVideo();
    // One cut point is not enough for a span, so the request ends in a message.
    EXPECT_EQ(panel.Messages(), std::vector<QString>{"Need more cut poit"});

    panel.host.reverse = true;
    panel.dialog.SetCutPoint();
    EXPECT_EQ(panel.Messages().back(), "Can't capture video when playing backwards");
    panel.host.reverse = false;

    // The spies start after the first cut point, so the single pause counted below belongs to the
    // second.
    QSignalSpy pauses(&panel.dialog, &CWaveDlg::PauseRequested);
    QSignalSpy exports(&panel.dialog, &CWaveDlg::ExportRequested);
    panel.dialog.SetPosition(2 * 5, 60);
    panel.dialog.SetCutPoint();
    EXPECT_EQ(pauses.count(), 1);
    std::string proposed;
    // Replaces the modal save dialog, which would block the test. It notes the proposed name and
    // answers with channels 1 and 3, whose bits 2 and 4 make the stored value 1 + 4 + 16 = 21.
    panel.dialog.SetSaveDialogRunner(
        [&](const QString&, const std::string& start, int, CWaveDlg::SaveResult* r) {
            proposed = start;
            r->paths[0] = "/clips/a_01.avi";
            r->paths[2] = "/clips/a_03.avi";
            r->folder = "/clips";
            r->save_param = 1 | (1 << 2) | (1 << 4);
            return true;
        });
    panel.dialog.CutVideo();
    // The start 10:15:00 plus the earlier cut point, 5 s, gives 101505. The host's flags 1, 0, 0,
    // 10 follow as one hex digit each: 100a.
    EXPECT_EQ(proposed, "20251230101505_100a_");
    ASSERT_EQ(exports.count(), 1);
    // The points were set at 15 and then at 5; the export must get them in time order.
    EXPECT_EQ(exports[0][0].toInt(), 5);
    EXPECT_EQ(exports[0][1].toInt(), 15);
    EXPECT_EQ(panel.host.paths[2], "/clips/a_03.avi");
    EXPECT_EQ(panel.host.paths[1], "");
    EXPECT_EQ(panel.app.GetSettings().Get(setting::kWaveSaveParam), 1 | (1 << 2) | (1 << 4));
    EXPECT_EQ(panel.app.GetSettings().Get(setting::kSaveName), "/clips");
    // A finished cut uses up its points, so the next one starts from none.
    EXPECT_EQ(panel.dialog.State().CutCount(), 0);
}

TEST(CWaveDlg, RecordsReachTheGraphAndUnitsAreStored) {
    Panel panel;
    const uint8_t clear[] = {'C', 'l', 'e', 'a', 'r', 0};
    // An empty GSensor record: the name string only, then nothing.
    const uint8_t record[] = {2, 0, 7, 'G', 'S', 'e', 'n', 's', 'o', 'r'};
    EXPECT_EQ(panel.dialog.PutRecord(1000, record, sizeof record), 1);
    // The newest index is 0 after one sample and -1 when the graph is empty.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panel.dialog.Scope()->Model().NewestIndex() == 0; }, 5000));
    EXPECT_EQ(panel.dialog.PutRecord(0, clear, sizeof clear), 1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panel.dialog.Scope()->Model().NewestIndex() == -1; }, 5000));

    panel.dialog.Scope()->resize(600, 200);
    QRect plot = panel.dialog.Scope()->PlotRect();
    // The legend entry for the speed unit; the click must reach the settings and not only the
    // graph.
    QTest::mouseClick(panel.dialog.Scope(), Qt::LeftButton, {},
                      QPoint(plot.left() + 270, plot.bottom() + 10));
    EXPECT_EQ(panel.app.GetSettings().Get(setting::kWaveSpeed), 1);
}

TEST(CWaveDlg, CalendarViewShowsTheDayOfTheOpenedRecording) {
    Panel panel;
    QSignalSpy asks(&panel.dialog, &CWaveDlg::SizeStepRequested);
    panel.dialog.ShowCalendar();
    EXPECT_EQ(panel.dialog.View(), 1);
    ASSERT_EQ(asks.count(), 1);
    EXPECT_EQ(asks[0][0].toInt(), 1);

    panel.dialog.SetRecordingStart(1750000000);  // 2025-06-15 15:06:40, from a reader thread
    // The message carries no date, so the start time has to be set before it is posted; the
    // calendar follows once the event loop delivers it.
    panel.dialog.Target()->Post(WM_USER + 131);
    const CalendarTimeline& timeline = panel.dialog.Calendar()->Timeline();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return timeline.Day() == 15 && timeline.Month() == 6; }, 5000));
    EXPECT_EQ(timeline.Year(), 2025);
    panel.dialog.ShowGraph();
    EXPECT_EQ(panel.dialog.View(), 0);
}
