/*
 * Checks what the main window lists, plays and reports when it is given a folder, an unusable path
 * or several files. The fixture puts three videos into a temporary folder and opens the window;
 * each test then reads the catalogue's model and the messages the shell recorded. Listing is
 * polled for with WaitUntil instead of being read straight after the open.
 */
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "platform/RecordingShell.h"
#include "ui/COrvexDlg.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
    return testsupport::WaitUntil(done, timeout_ms, 10);
}

struct StartPaths : ::testing::Test, testsupport::MainWindowHost {
    TempDir media;

    void SetUp() override {
        // Two videos lie one level down and one at the top, so a count of 3 is reached only if the
        // scan enters subfolders.
        fs::create_directories(media / "day");
        fs::copy_file(mediafixtures::Mp4File(), media / "day/a.mp4");
        fs::copy_file(mediafixtures::Mp4File(), media / "day/b.mp4");
        fs::copy_file(mediafixtures::Mpeg4AviFile(), media / "c.avi");
    }
    // The window goes before the folder it lists.
    void TearDown() override { dlg.reset(); }
    // Hides the host's Open of the same name, so the call has to be qualified to reach it.
    void Open(const fs::path& path) { MainWindowHost::Open(Q(path)); }
    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        const RecordingListModel& list = dlg->Catalogue().Model();
        for (int i = 0; i < list.Count(); ++i)
            names.push_back(fs::path(list.Row(i).path).filename().string());
        // Sorted so that the comparisons do not depend on the order in which the list holds its
        // rows.
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

// A folder on the command line is opened and scanned, and remembered.
TEST_F(StartPaths, AFolderIsOpenedAndScanned) {
    Open(media.path());
    ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() == 3; }));
    EXPECT_TRUE(WaitUntil([&] { return !dlg->Catalogue().IsScanning(); }));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.avi"}));
    EXPECT_EQ(ctx.GetSettings().Get(setting::kFolderName), Q(media.path()));
    EXPECT_TRUE(shell.Messages().empty());
}

// A path that does not exist is named, and nothing is scanned (no parent
// folder stands in for it); a file that is no recording is named too.
TEST_F(StartPaths, AMissingPathIsNamedAndNothingIsScanned) {
    // Here "day" exists and holds two videos, so falling back to the nearest existing folder would
    // give a count of 2 instead of 0.
    const fs::path missing = media / "day/gone/x.kvr";
    testsupport::WriteFile(media / "notes.txt", "x");
    const struct {
        fs::path path;
        std::string message;
    } cases[] = {{missing, "Cannot open " + missing.string() + ": it does not exist."},
                 {media / "notes.txt", "Cannot open " + (media / "notes.txt").string() +
                                           ": it is not a recording or a video file."}};
    for (const auto& c : cases) {
        shell.Clear();
        Open(c.path);
        // Nothing can be polled for when the expected result is that nothing happens; the fixed
        // wait gives a wrongly started scan time to show.
        QTest::qWait(200);
        EXPECT_FALSE(dlg->Catalogue().IsScanning()) << c.path;
        EXPECT_EQ(dlg->Catalogue().Model().Count(), 0) << c.path;
        ASSERT_EQ(shell.Messages().size(), 1u) << c.path;
        EXPECT_EQ(shell.Messages()[0].toStdString(), c.message);
    }
}

// Several files: exactly these are listed, and the first plays.
TEST_F(StartPaths, SeveralFilesAreListedAloneAndTheFirstPlays) {
    Open({});
    dlg->OpenFiles({Q(media / "c.avi"), Q(media / "day/b.mp4")});
    ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"b.mp4", "c.avi"}));
    const RecordingListModel& list = dlg->Catalogue().Model();
    // c.avi was passed first but sorts last, so the playing row is identified by its path and not
    // by its index.
    EXPECT_EQ(list.Row(dlg->CurrentRow()).path, (media / "c.avi").string());
    EXPECT_TRUE(shell.Messages().empty());
}
