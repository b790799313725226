/*
 * Puts small media files into a temporary folder, walks it with a ContainerProber and checks how
 * files without a recorder's name end up in a RecordingCatalogue. Each FolderWalk hands its
 * ScanRecords to a callback that inserts them straight into a catalogue built without a window, so
 * no messages are involved. The tests then read back the model, the skipped list and the result of
 * PlayRow.
 */
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "CatalogueTestSupport.h"
#include "catalogue/FileStart.h"
#include "catalogue/FolderScan.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/TestSupport.h"

using namespace cataloguetest;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kMp4Created = 1714979289;   // 2024-05-06 07:08:09 UTC
constexpr int64_t kAviModified = 1700000000;  // 2023-11-14 22:13:20 UTC

void SetModified(const fs::path& file, int64_t seconds) {
    const utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    // On failure ASSERT_EQ leaves only this helper, not the test that called it, so the test would
    // go on with the wrong file time.
    ASSERT_EQ(::utime(file.c_str(), &times), 0) << file;
}

// Expects seconds that already include the local offset, as WallClockSeconds gives them. gmtime_r
// then only splits them into fields; localtime_r would apply the offset a second time.
std::string ListTime(int64_t wall_seconds) {
    const std::time_t t = static_cast<std::time_t>(wall_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

}  // namespace

// Files the recorder did not make are listed as recordings of one channel:
// the start from the container's creation time, else from the file's
// modification time, in the local time the user knows. Files that look
// like recordings but hold none are counted as skipped with the reason.
TEST(MediaScan, ListsOtherFilesAsOneChannelAndSkipsWhatHoldsNoPictures) {
    testsupport::TempDir dir;
    fs::copy_file(mediafixtures::Mp4File(), dir / "clip.mp4");
    fs::copy_file(mediafixtures::Mpeg4AviFile(), dir / "VID_20240101_120000.avi");
    // Must follow the copy, which creates the file with a time of its own. The name says
    // 2024-01-01 12:00:00, so a start in November 2023 shows that the name was not used.
    SetModified(dir / "VID_20240101_120000.avi", kAviModified);
    testsupport::WriteFile(dir / "broken.mkv", std::string(4096, 'x'));
    fs::copy_file(mediafixtures::MakeMediaFile("sound.mp4", "-f lavfi -i sine -t 1 -c:a aac"),
                  dir / "sound_only.mp4");
    // Appears in neither result: two listed rows and two skipped files account for the other four.
    testsupport::WriteFile(dir / "notes.txt", "not a recording");

    RecordingCatalogue catalogue(nullptr);
    ScanRequest request;
    request.folder = dir.path().string();
    request.ApplyPlainOpenDefaults(std::time(nullptr));
    FolderWalk walk(request, ContainerProber(), [&](std::unique_ptr<ScanRecord> record) {
        catalogue.InsertRecord(*record);
    });
    ASSERT_TRUE(walk.Run());

    const RecordingListModel& list = catalogue.Model();
    ASSERT_EQ(list.Count(), 2);
    // Rows are compared by position in start order: 1700000000 is before 1714979289, so the AVI
    // comes first although clip.mp4 was put into the folder first.
    const struct {
        std::string file;
        int64_t instant;
        std::string duration;
    } rows[] = {{"VID_20240101_120000.avi", kAviModified, "00:00:04"},
                {"clip.mp4", kMp4Created, "00:00:04"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].file);
        const RecordingRow& row = list.Row(i);
        EXPECT_EQ(fs::path(row.path).filename(), rows[i].file);
        EXPECT_EQ(row.Date() + " " + row.Time(), ListTime(WallClockSeconds(rows[i].instant)));
        EXPECT_EQ(row.channels, "1");
        EXPECT_EQ(row.Duration(), rows[i].duration);
        EXPECT_EQ(row.entry.kind, 0u);
        EXPECT_EQ(row.entry.width[0], 320);
        EXPECT_TRUE(row.one_channel);
    }

    const auto& skipped = catalogue.Skipped();
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(fs::path(skipped[0].path).filename(), "broken.mkv");
    EXPECT_EQ(skipped[0].reason, ScanRecord::Skip::kUnreadable);
    EXPECT_EQ(fs::path(skipped[1].path).filename(), "sound_only.mp4");
    EXPECT_EQ(skipped[1].reason, ScanRecord::Skip::kNoVideo);
}

// Two files of one start that carry no channel in their names are two
// recordings: playing one never plays the other in the same slot.
TEST(MediaScan, OneChannelFilesOfOneStartPlayAlone) {
    testsupport::TempDir dir;
    for (const char* name : {"a.mp4", "b.mp4"}) {
        // Both copies carry the same creation time inside the container, which gives them one
        // start whatever their file times are.
        fs::copy_file(mediafixtures::Mp4File(), dir / name);
    }
    RecordingCatalogue catalogue(nullptr);
    ScanRequest request;
    request.folder = dir.path().string();
    request.ApplyPlainOpenDefaults(std::time(nullptr));
    FolderWalk walk(request, ContainerProber(), [&](std::unique_ptr<ScanRecord> record) {
        catalogue.InsertRecord(*record);
    });
    ASSERT_TRUE(walk.Run());
    ASSERT_EQ(catalogue.Model().Count(), 2);
    // Checks the premise: with different starts the loop below would prove nothing about files
    // that share one.
    ASSERT_EQ(catalogue.Model().Row(0).entry.start_seconds,
              catalogue.Model().Row(1).entry.start_seconds);
    for (int row = 0; row < 2; ++row) {
        const RowPlay play = catalogue.PlayRow(row);
        EXPECT_EQ(play.result, RowPlay::Result::Play);
        // Grouping by start would select rows 0 and 1 together and fill a second channel slot.
        EXPECT_EQ(play.selected_rows, std::vector<int>{row});
        EXPECT_EQ(play.channel_paths[0], catalogue.Model().Row(row).path);
        EXPECT_EQ(play.channel_paths[1], "");
        EXPECT_EQ(play.master_channel, 0);
    }
}
