#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "platform/RecordingShell.h"
#include "playback/Player.h"
#include "playback/PlayerCore.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"
#include "ui/StatusLine.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
    return testsupport::WaitUntil(done, timeout_ms, 10);
}

bool HistoryHas(const StatusLine* status, const QString& text) {
    for (const QString& line : status->History())
        if (line == text) return true;
    return false;
}

// A day folder with three one-channel recordings in start order: a damaged
// file, a file whose pictures no decoder reads, and a good one; and a file
// the scan cannot list.
struct BadFolder {
    TempDir dir;
    fs::path damaged = dir / "day/20240102101010_0000_01.avi";
    fs::path unplayable = dir / "day/20240102101020_0000_01.avi";
    fs::path good = dir / "day/20240102101030_0000_01.avi";
    fs::path junk = dir / "day/junk.mkv";
    BadFolder() {
        fs::create_directories(dir / "day");
        testsupport::WriteFile(damaged, "RIFF" + std::string(4096, '\x7f'));
        // MPEG-4 under a codec tag no decoder knows: the header's "FMP4" tags
        // become "ABCD".
        std::string bytes = testsupport::ReadFile(mediafixtures::MakeMediaFile(
            "fmp4.avi", "-f lavfi -i testsrc2=size=160x120:rate=25 -t 2 -c:v mpeg4"));
        for (size_t at = bytes.find("FMP4"); at != std::string::npos && at < 4096;
             at = bytes.find("FMP4", at))
            bytes.replace(at, 4, "ABCD");
        testsupport::WriteFile(unplayable, bytes);
        fs::copy_file(mediafixtures::Mpeg4AviFile(), good);
        testsupport::WriteFile(junk, std::string(2048, 'j'));
    }
};

}  // namespace

// Files that cannot be played are named in the status line with the reason,
// no box stops the user, and playing goes on to the next row until one
// plays; the scan's skipped files are counted, their list one click away.
TEST(Notices, BadFilesAreNamedAndPlayingGoesOnToTheNextRow) {
    BadFolder folder;
    testsupport::MainWindowHost host;
    COrvexDlg& window = host.Open(Q(folder.damaged));
    const RecordingListModel& list = window.Catalogue().Model();
    ASSERT_TRUE(WaitUntil([&] { return list.Count() == 3 && window.CurrentRow() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return window.Layout()->Window(0)->ShownCount() > 10; }));
    EXPECT_EQ(window.Core().PlayMode(), kPlayingForward);

    StatusLine* status = window.Status();
    EXPECT_TRUE(HistoryHas(status, "Cannot play " + Q(folder.damaged) +
                                       ": the file is damaged or is not a recording."))
        << status->History().join('\n').toStdString();
    EXPECT_TRUE(HistoryHas(status, "Cannot play " + Q(folder.unplayable) +
                                       ": its pictures are in a format the player cannot decode."))
        << status->History().join('\n').toStdString();
    EXPECT_TRUE(HistoryHas(status, "1 files skipped (click for the list)"));
    EXPECT_TRUE(host.shell.Messages().empty());

    // A click on the status line lists the skipped files and why.
    QTest::mouseClick(status, Qt::LeftButton);
    ASSERT_EQ(host.shell.Messages().size(), 1u);
    EXPECT_NE(host.shell.Messages()[0].indexOf(Q(folder.junk) +
                                               ": the file is damaged or is not a recording"),
              -1)
        << host.shell.Messages()[0].toStdString();
}

// Any part of the program, on any thread, can put a notice in the window.
TEST(Notices, ANoticeFromAnotherThreadReachesTheStatusLine) {
    testsupport::MainWindowHost host;
    COrvexDlg& window = host.Open();
    std::thread worker(
        [&] { window.ShowNotice("The sound server was lost; playing on silently."); });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] {
        return window.Status()->Text() == "The sound server was lost; playing on silently.";
    }));
    EXPECT_TRUE(host.shell.Messages().empty());
}
