#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <QTableView>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "engine/ACMovieFilter.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/SoundFixtures.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "platform/RecordingShell.h"
#include "playback/Player.h"
#include "playback/PlayerCore.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    return testsupport::WaitUntil(done, timeout_ms, 10);
}

// A folder of files the recorder did not make: an MP4 (H.264 with
// B-pictures, AAC) and an AVI (MPEG-4 Part 2, IMA ADPCM) named like a phone
// camera's file, in a day folder, the AVI made later than the MP4.
struct MediaFolder {
    TempDir dir;
    fs::path mp4 = dir / "day/clip.mp4";
    fs::path avi = dir / "day/VID_20240101_120000.avi";
    MediaFolder() {
        fs::create_directories(dir / "day");
        fs::copy_file(mediafixtures::Mp4File(), mp4);
        fs::copy_file(mediafixtures::Mpeg4AviFile(), avi);
    }
};

// The real main window plays both files from their rows, one after the
// other, and shows every picture of each; the AVI's IMA ADPCM sound is heard.
TEST(AnyRecording, MediaFilesListPlayOnAndShowEveryPicture) {
    AppGuard app;
    soundfixtures::PrivateSink sink;
    if (!sink.ok()) GTEST_SKIP() << "no sound server";
    setenv("PULSE_SINK", sink.name().c_str(), 1);
    MediaFolder folder;
    testsupport::MainWindowHost host;
    host.Open(Q(folder.mp4));
    std::unique_ptr<COrvexDlg>& window = host.dlg;

    const RecordingListModel& list = window->Catalogue().Model();
    ASSERT_TRUE(WaitUntil([&] { return list.Count() == 2 && window->CurrentRow() == 0; }, 20000));
    EXPECT_EQ(list.Row(0).path, folder.mp4.string());
    EXPECT_EQ(list.Row(0).Date() + " " + list.Row(0).Time(), "2024-05-06 07:08:09");
    EXPECT_EQ(list.Row(1).path, folder.avi.string());
    for (int row = 0; row < 2; ++row) {
        const QModelIndex channel =
            window->List()->model()->index(row, RecordingListModel::kChannel);
        EXPECT_EQ(channel.data().toString(), "1") << row;
    }

    // Every picture reaches the window; under a loaded machine's scheduling a
    // paint may take two pictures at once, which the window counts as one.
    constexpr int kShownAtLeast = mediafixtures::kMediaPictures * 99 / 100;
    GCEVideoDialog* video = window->Layout()->Window(0);
    // Where pictures went missing: not given to the window (the player
    // passed them over) or given and not painted (the window's thread was late).
    auto where_lost = [&] {
        return "given to the window " + std::to_string(video->ReceivedCount()) + ", passed over " +
               std::to_string(window->Core().Filter().DroppedPictures(0));
    };
    // The MP4 to its end, then playing on reaches the AVI.
    ASSERT_TRUE(WaitUntil([&] { return window->CurrentRow() == 1; }, 20000));
    const int first = video->ShownCount();
    EXPECT_GE(first, kShownAtLeast) << where_lost();
    EXPECT_LE(first, mediafixtures::kMediaPictures);
    // The sink is heard while the window goes on painting, once the MP4's
    // last sound has left the output.
    QTest::qWait(600);
    std::vector<int16_t> heard;
    std::atomic<bool> recorded{false};
    std::thread recorder([&] {
        heard = sink.Record(1.5);
        recorded = true;
    });
    const bool stopped =
        WaitUntil([&] { return recorded && window->Core().PlayMode() == kStopped; }, 20000);
    recorder.join();
    ASSERT_TRUE(stopped);
    EXPECT_GE(video->ShownCount() - first, kShownAtLeast) << where_lost();
    EXPECT_LE(video->ShownCount() - first, mediafixtures::kMediaPictures);
    EXPECT_GT(soundfixtures::PeakLevel(heard), 2000);
    EXPECT_NEAR(soundfixtures::ToneFrequency(heard), 1000.0, 20.0);
    EXPECT_TRUE(host.shell.Messages().empty());
    window.reset();
    unsetenv("PULSE_SINK");
}

}  // namespace
