/*
 * Runs folder scans on the scanner's own thread and checks what reaches the window and the
 * catalogue. The first test looks at the raw messages of a FolderScanner; the others attach a
 * DirectTarget to a RecordingCatalogue and read its model and listener. Scanner results are read
 * only after Wait, because the scan runs beside the test. A prober that can be held at a gate
 * keeps one scan running long enough to try a second.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "CatalogueTestSupport.h"
#include "catalogue/RecordingCatalogue.h"
#include "fixtures/GateProber.h"
#include "fixtures/TestSupport.h"
#include "platform/Event.h"
#include "platform/WindowMessages.h"

using namespace cataloguetest;

namespace {

// Stores whole entries rather than their number, so that row ids can be compared with the model.
struct Listener : CatalogueListener {
    std::vector<FolderSummary> summaries;
    std::vector<std::vector<CatalogueEntry>> finished;
    std::vector<RowPlay> plays;
    void OnFolderSummary(const FolderSummary& s) override { summaries.push_back(s); }
    void OnScanFinished(const std::vector<CatalogueEntry>& e) override { finished.push_back(e); }
    void OnSelectAndPlay(const RowPlay& play) override { plays.push_back(play); }
};

// Two files share the start 3 March 08:00 but differ in container, channel and folder; the third
// starts two days later. The tests rely on these three for their counts and row numbers.
void MakeFolder(const testsupport::TempDir& dir) {
    Touch(dir / "20150303080000_0000_01.flv");
    Touch(dir / "day/20150303080000_0001_02.avi");
    Touch(dir / "20150305080000_0000_01.avi");
}

}  // namespace

TEST(FolderScanner, SendsEachRecordThenPostsTheEnd) {
    testsupport::TempDir dir;
    MakeFolder(dir);
    RecordingMessageTarget window;
    std::vector<ScanRecord> records;
    window.SetObserver([&](uint32_t msg, WParam wparam, LParam) -> MessageResult {
        // The message carries only a pointer, so the record is copied while the message is being
        // handled instead of keeping the pointer.
        if (msg == mainmsg::kScanRecord)
            records.push_back(*reinterpret_cast<const ScanRecord*>(wparam));
        return 0;
    });
    TableProber prober;
    FolderScanner scanner(prober);
    auto request = std::make_unique<ScanRequest>();
    request->window = &window;
    request->folder = dir.path().string();
    ASSERT_TRUE(scanner.Start(std::move(request)));
    ASSERT_TRUE(window.WaitFor(mainmsg::kScanFinished, 5000));
    // The end message can arrive while the thread is still finishing, so IsRunning is checked only
    // after Wait.
    scanner.Wait();
    EXPECT_FALSE(scanner.IsRunning());

    const auto messages = window.Messages();
    // Three records are sent, which makes the scan wait for the handler, and one end message is
    // posted behind them.
    ASSERT_EQ(messages.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i].msg, mainmsg::kScanRecord);
        EXPECT_TRUE(messages[i].sent);
        EXPECT_EQ(messages[i].lparam, mainmsg::kScanRecordTag);
    }
    EXPECT_EQ(messages[3].msg, mainmsg::kScanFinished);
    EXPECT_FALSE(messages[3].sent);
    EXPECT_EQ(messages[3].wparam, 1);
    // A plain folder open lists every kind up to far in the future.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].mode, kModeAll);
    EXPECT_EQ(records[0].range_start, 0);
    EXPECT_GE(records[0].range_end, static_cast<int64_t>(std::time(nullptr)) * 99);
    EXPECT_EQ(std::filesystem::path(records[0].path).filename(), "20150303080000_0000_01.flv");
}

TEST(RecordingCatalogue, OpenFolderListsSummarisesAndPlaysTheSelectedFile) {
    testsupport::TempDir dir;
    MakeFolder(dir);
    TableProber prober;
    DirectTarget window;
    RecordingCatalogue catalogue(&window, prober);
    // Window and catalogue refer to each other, so this link can be set only after both exist, and
    // it must be in place before a scan delivers records.
    window.catalogue = &catalogue;
    Listener listener;
    catalogue.SetListener(&listener);

    const std::string select = (dir / "day/20150303080000_0001_02.avi").string();
    EXPECT_EQ(catalogue.OpenFolder(dir.path().string(), select), "");
    catalogue.Scanner().Wait();
    EXPECT_FALSE(catalogue.IsScanning());
    ASSERT_EQ(catalogue.Model().Count(), 3);
    ASSERT_EQ(listener.summaries.size(), 1u);
    EXPECT_EQ(listener.summaries[0].kinds, 3u);
    ASSERT_EQ(listener.finished.size(), 1u);
    EXPECT_EQ(listener.finished[0].size(), 3u);
    // The entries handed to the listener follow the list order and carry the ids of their rows.
    EXPECT_EQ(listener.finished[0][2].row_id, catalogue.Model().Row(2).id);
    ASSERT_EQ(listener.plays.size(), 1u);
    EXPECT_EQ(listener.plays[0].channel_paths[1], select);
    // Row 0 has the same start but is an FLV file, so it is not played along with the AVI in row
    // 1.
    EXPECT_EQ(listener.plays[0].selected_rows, (std::vector<int>{1}));

    // A search for alarm recordings keeps every FLV file and leaves the summary alone.
    SearchCriteria criteria;
    criteria.mode = kModeAlarm;
    criteria.range_end = 2000000000;
    EXPECT_EQ(catalogue.Search(dir.path().string(), criteria), "");
    catalogue.Scanner().Wait();
    // The FLV file and the AVI with 0001 in its name remain; the AVI of 5 March is left out.
    // PlayedPaths also holds 2 and not 5, so the search started it afresh.
    EXPECT_EQ(catalogue.Model().Count(), 2);
    EXPECT_EQ(catalogue.PlayedPaths().size(), 2u);
    EXPECT_EQ(listener.summaries.size(), 1u);
    EXPECT_EQ(listener.finished.size(), 2u);
    EXPECT_EQ(catalogue.Summary().kinds, 3u);
}

TEST(RecordingCatalogue, RejectsBadFoldersAndRunsOneScanAtATime) {
    TableProber prober;
    DirectTarget window;
    RecordingCatalogue catalogue(&window, prober);
    window.catalogue = &catalogue;
    EXPECT_EQ(catalogue.OpenFolder("/" + std::string(240, 'a')), kPathTooLongText);
    EXPECT_EQ(catalogue.Search("", SearchCriteria{}), kPathEmptyText);
    EXPECT_EQ(catalogue.Search("/" + std::string(240, 'a'), SearchCriteria{}), kPathTooLongText);
    EXPECT_FALSE(catalogue.IsScanning());

    testsupport::TempDir dir;
    MakeFolder(dir);
    testsupport::GateProber gate;
    DirectTarget slow_window;
    // Declared after its window and prober, so it is destroyed before them and never outlives what
    // it points to.
    RecordingCatalogue slow(&slow_window, gate);
    slow_window.catalogue = &slow;
    slow.OpenFolder(dir.path().string());
    // Waits until the scan is inside the prober. Without this, the checks for a running scan would
    // depend on thread timing.
    ASSERT_TRUE(gate.entered.Wait(5000));
    EXPECT_TRUE(slow.IsScanning());
    auto second = std::make_unique<ScanRequest>();
    second->window = &slow_window;
    EXPECT_FALSE(slow.Scanner().Start(std::move(second)));
    // Opening again while the scan runs empties the list but starts no second scan.
    slow.OpenFolder(dir.path().string());
    // The gate has to open before Wait, or the scan would stay held and Wait could not return.
    gate.gate.Set();
    slow.Scanner().Wait();
    EXPECT_EQ(slow.Model().Count(), 3);
}
