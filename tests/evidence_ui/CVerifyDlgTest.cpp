/*
 * Runs the checksum dialog against real folders on disk and reads the outcome from its widgets.
 * MakeFolder writes the files and their sums, RunToEnd shows a dialog and turns the event loop
 * until the Close button appears, and the tests then compare the result line, table and buttons.
 * The dialog is checked on a matching folder, a damaged one, one without a list, and a large one
 * cancelled partway. The last test needs no widget: it checks how the folder holding a file's list
 * is found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "evidence/Sha256.h"
#include "evidence/Sha256Sums.h"
#include "evidence/widgets/CVerifyDlg.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWaitMs = 20000;

// A backup-like folder: files in day folders, SHA256SUMS at its top.
void MakeFolder(const fs::path& top) {
    // The sums come from the bytes in memory, not from the files read back, so the list says what
    // should be on disk. ASSERT_TRUE needs a function returning void, hence the error text is
    // reported here instead of returned.
    std::vector<SumEntry> entries;
    for (const char* name : {"20150314/a.kvr", "20150314/b.kvr", "20150315/c.avi"}) {
        fs::create_directories((top / name).parent_path());
        // Index 9 is the letter after the slash, so a.kvr holds 300014 bytes of 'a'. The three
        // names are equally long, which makes the files equal in size but different in hash.
        const std::string bytes(300000 + std::string(name).size(), name[9]);
        testsupport::WriteFile(top / name, bytes);
        entries.push_back({Sha256::HexOf(bytes.data(), bytes.size()), name});
    }
    std::string error;
    ASSERT_TRUE(ExtendSums(top.string(), entries, &error)) << error;
}

// Shows the dialog as the list menu does and waits until the check ended.
void RunToEnd(CVerifyDlg& dialog) {
    dialog.show();
    // Waiting with qWaitFor keeps events flowing; a plain sleep would block the dialog's own
    // updates.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.CloseButton()->isVisible(); }, kWaitMs));
}

}  // namespace

// The dialog shows each listed file's outcome and whether all match; a
// changed byte and a removed file are named as such.
TEST(CVerifyDlg, ShowsEveryFilesOutcome) {
    testsupport::EnsureApplication();
    testsupport::TempDir dir;
    MakeFolder(dir.path());
    {
        CVerifyDlg dialog(dir.path().string(), nullptr);
        RunToEnd(dialog);
        EXPECT_EQ(dialog.ResultLine()->text(), "All 3 files match SHA256SUMS.");
        ASSERT_EQ(dialog.Table()->rowCount(), 3);
        EXPECT_EQ(dialog.Table()->horizontalHeaderItem(0)->text(), "File");
        for (int row = 0; row < 3; ++row) EXPECT_EQ(dialog.Table()->item(row, 1)->text(), "ok");
        EXPECT_EQ(dialog.Progress()->value(), dialog.Progress()->maximum());
        EXPECT_FALSE(dialog.CancelButton()->isVisible());
    }
    {
        std::fstream f(dir / "20150314/b.kvr", std::ios::in | std::ios::out | std::ios::binary);
        // Opening with in and out keeps the rest of the file. One 'b' in the middle becomes '#',
        // so the size stays 300014 and only the hash can tell.
        f.seekp(150000);
        f.put('#');
    }
    fs::remove(dir / "20150315/c.avi");
    // This time the list file itself is passed instead of its folder; both must lead to the same
    // check.
    CVerifyDlg dialog((dir / kSumsFileName).string(), nullptr);
    RunToEnd(dialog);
    EXPECT_EQ(dialog.ResultLine()->text(), "2 of 3 files do not match SHA256SUMS.");
    ASSERT_EQ(dialog.Table()->rowCount(), 3);
    EXPECT_EQ(dialog.Table()->item(0, 1)->text(), "ok");
    EXPECT_EQ(dialog.Table()->item(1, 0)->text(), "20150314/b.kvr");
    EXPECT_EQ(dialog.Table()->item(1, 1)->text(), "changed");
    EXPECT_EQ(dialog.Table()->item(2, 1)->text(), "missing");
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

// A folder without a list says so; the check of a large folder can be
// cancelled, and the dialog stays responsive while it hashes.
TEST(CVerifyDlg, NoListAndCancel) {
    testsupport::EnsureApplication();
    testsupport::TempDir dir;
    {
        CVerifyDlg dialog(dir.path().string(), nullptr);
        RunToEnd(dialog);
        EXPECT_TRUE(dialog.ResultLine()->text().contains("no SHA256SUMS"))
            << dialog.ResultLine()->text().toStdString();
    }
    std::vector<SumEntry> entries;
    // Sixteen files of 64 MiB make 1 GiB to hash, which leaves time to press Cancel. Their
    // contents are equal, so one hash serves every entry.
    const std::string bytes(64 << 20, 'x');
    const std::string hex = Sha256::HexOf(bytes.data(), bytes.size());
    for (int i = 0; i < 16; ++i) {
        const std::string name = "clip" + std::to_string(i) + ".avi";
        testsupport::WriteFile(dir / name, bytes);
        entries.push_back({hex, name});
    }
    std::string error;
    ASSERT_TRUE(ExtendSums(dir.path().string(), entries, &error));
    CVerifyDlg dialog(dir.path().string(), nullptr);
    dialog.show();
    // Progress above zero proves hashing has begun before the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Progress()->value() > 0; }, kWaitMs));
    EXPECT_TRUE(dialog.CancelButton()->isVisible());
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.CloseButton()->isVisible(); }, kWaitMs));
    EXPECT_EQ(dialog.ResultLine()->text(), "The check was cancelled.");
    // Fewer than 16 rows shows that the check stopped before it reached every file.
    EXPECT_LT(dialog.Table()->rowCount(), 16);
}

TEST(CVerifyDlg, TheListOfAFileIsTheNearestAboveIt) {
    testsupport::TempDir dir;
    MakeFolder(dir / "backup");
    fs::create_directories(dir / "backup/20150316/deep");
    testsupport::WriteFile(dir / "SHA256SUMS", "");  // above the scanned folder: not used
    struct Case {
        fs::path file;
        fs::path root;
        std::string folder;
    };
    // The second file lies two levels below backup, so the search must climb past folders without
    // a list. The third case lowers the root to the day folder, which puts backup's list above it.
    const Case cases[] = {
        {dir / "backup/20150314/a.kvr", dir / "backup", (dir / "backup").string()},
        {dir / "backup/20150316/deep/x.avi", dir / "backup", (dir / "backup").string()},
        {dir / "backup/20150314/a.kvr", dir / "backup/20150314", ""},
        {dir / "backup/20150314/a.kvr", "", (dir / "backup").string()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SumsFolderFor(c.file.string(), c.root.string()), c.folder)
            << c.file << " " << c.root;
}
