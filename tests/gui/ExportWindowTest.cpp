#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app/AppContext.h"
#include "app/widgets/LanguageMenu.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "gui/GuiFixtures.h"
#include "platform/RecordingShell.h"
#include "playback/ClipExportJob.h"
#include "playback/ClipNames.h"
#include "playback/PlayerCore.h"
#include "sensor/widgets/CWaveDlg.h"
#include "ui/COrvexDlg.h"
#include "ui/CProgressBar.h"
#include "ui/PlaybackControls.h"
#include "ui/StatusLine.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    return testsupport::WaitUntil(done, timeout_ms, 20);
}

std::string Output(const std::string& command) {
    std::string out;
    testsupport::RunCommand(command, &out);
    return out;
}

// Every packet of a clip: stream, size, flags and the hash of its bytes.
std::string Packets(const std::string& clip) {
    return Output(
        "ffprobe -v error -show_entries packet=stream_index,size,flags -show_data_hash MD5 "
        "-show_packets -of csv=p=0 '" +
        clip + "'");
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

std::array<std::string, 12> Targets(const std::string& recording, const fs::path& out, int from,
                                    std::vector<int> channels) {
    std::array<std::string, 12> targets;
    for (int ch : channels)
        targets[ch - 1] =
            (out / ClipFileName(recording, RecordingContainer::Kvr, from, ch)).string();
    return targets;
}

// The real main window playing a recording, with a shell that records what
// it says.
struct Window : testsupport::MainWindowHost {
    explicit Window(const std::string& recording) { Open(recording); }
};

}  // namespace

// Stop and another recording right after the export starts: the clip is the
// one cut with nothing playing, its evidence files check out, the window
// says it is saved and plays the other recording on.
TEST(ExportWindow, StopAndAnotherRecordingLeaveTheClipWhole) {
    const std::string recording = FourChannelRecording("gui_sensor_four", 176, 144);
    const std::string other = FourChannelRecording("gui_export_other", 320, 240);
    ASSERT_FALSE(recording.empty());
    ASSERT_FALSE(other.empty());
    Window w(recording);
    CWaveDlg* wave = w.dlg->Wave();
    ASSERT_TRUE(WaitUntil([&] { return wave->State().SliderPosition() >= 2; }, 30000));

    const fs::path alone = w.dir / "alone", out = w.dir / "clips";
    fs::create_directories(alone);
    fs::create_directories(out);
    ClipExportRequest reference;
    reference.kvr = recording;
    reference.targets = Targets(recording, alone, 1, {2});
    reference.from_second = 1;
    reference.to_second = 15;
    const ClipExportResult cut = ClipExportJob::RunNow(reference);
    ASSERT_EQ(cut.outcome, ClipExportResult::Outcome::kDone) << cut.error;

    const std::array<std::string, 12> targets = Targets(recording, out, 1, {2});
    w.dlg->SetExportPaths(targets);
    w.dlg->Export(1, 15);
    w.dlg->Controls()->Button(ctl::kStop)->click();
    w.dlg->OpenFiles({QString::fromStdString(other)});

    ASSERT_TRUE(WaitUntil([&] { return w.dlg->Status()->Text().startsWith("Clip saved"); }, 30000))
        << w.dlg->Status()->Text().toStdString();
    EXPECT_FALSE(w.dlg->Progress()->isVisible());
    EXPECT_EQ(Packets(targets[1]), Packets(cut.clips.at(0)));
    EXPECT_EQ(Output("cd '" + out.string() + "' && sha256sum --quiet -c SHA256SUMS 2>&1"), "");
    EXPECT_EQ(FolderNames(out).size(), 5u) << "the clip, GPX, CSV, record and SHA256SUMS";

    const int at = wave->State().SliderPosition();
    EXPECT_TRUE(WaitUntil([&] { return wave->State().SliderPosition() >= at + 2; }, 10000))
        << "the window does not play on";
    EXPECT_EQ(w.dlg->State().requested_kvr, other);
}

// An existing clip is replaced only when the user says so; Cancel in the
// progress panel and closing the window each end a running export with no
// file left behind, and the user is told.
TEST(ExportWindow, ReplaceIsAskedAndCancelLeavesNothing) {
    const std::string recording = FourChannelRecording("gui_sensor_four", 176, 144);
    ASSERT_FALSE(recording.empty());
    Window w(recording);
    ASSERT_TRUE(WaitUntil([&] { return w.dlg->Wave()->State().SliderPosition() >= 1; }, 30000));
    const fs::path out = w.dir / "clips";
    fs::create_directories(out);
    const std::array<std::string, 12> targets = Targets(recording, out, 0, {1, 2, 3, 4});

    // "No" keeps the existing file and starts nothing.
    { std::ofstream(targets[0]) << "keep"; }
    w.shell.QueueAnswer(MessageAnswer::kNo);
    w.dlg->SetExportPaths(targets);
    w.dlg->Export(0, 19);
    ASSERT_EQ(w.shell.Messages().size(), 1u);
    EXPECT_TRUE(w.shell.Messages()[0].contains("already"))
        << w.shell.Messages()[0].toStdString();
    EXPECT_FALSE(w.dlg->Core().ExportRunning());
    EXPECT_EQ(fs::file_size(targets[0]), 4u);
    fs::remove(targets[0]);

    w.dlg->SetExportPaths(targets);
    w.dlg->Export(0, 19);
    QTest::mouseClick(w.dlg->Progress()->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return w.dlg->Status()->Text().contains("cancelled"); }, 30000))
        << w.dlg->Status()->Text().toStdString();
    EXPECT_TRUE(FolderNames(out).empty());
    EXPECT_FALSE(w.dlg->Progress()->isVisible());

    w.dlg->SetExportPaths(targets);
    w.dlg->Export(0, 19);
    w.dlg->close();
    EXPECT_TRUE(FolderNames(out).empty());
    ASSERT_EQ(w.shell.Messages().size(), 2u);
    EXPECT_TRUE(w.shell.Messages()[1].contains("cancelled when the program closed"));
}

// After a change to German the progress panel's button and the replace
// question are German, the question naming the file.
TEST(ExportWindow, ReplaceQuestionFollowsTheLanguage) {
    const std::string recording = FourChannelRecording("gui_sensor_four", 176, 144);
    ASSERT_FALSE(recording.empty());
    Window w(recording);
    fs::copy_file(testsupport::SourceDir() / "resources/Language/language_german.ini",
                  w.dir / "Language/language_german.ini");
    w.ctx.GetLanguage().LoadLanguage("German");
    emit w.dlg->findChild<LanguageMenu*>()->LanguageChanged();
    EXPECT_EQ(w.dlg->Progress()->CancelButton()->text(), "Abbrechen");
    EXPECT_EQ(w.dlg->Progress()->CancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));

    const fs::path out = w.dir / "clips";
    fs::create_directories(out);
    const std::array<std::string, 12> targets = Targets(recording, out, 0, {1});
    { std::ofstream(targets[0]) << "keep"; }
    w.shell.QueueAnswer(MessageAnswer::kNo);
    w.dlg->SetExportPaths(targets);
    w.dlg->Export(0, 5);
    ASSERT_EQ(w.shell.Messages().size(), 1u);
    EXPECT_EQ(w.shell.Messages()[0],
              QString::fromStdString(targets[0]) + "\nexistiert bereits. Ersetzen?");
    EXPECT_EQ(fs::file_size(targets[0]), 4u);
}
