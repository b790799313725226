/*
 * Checks the catalogue's list without running a scan: records are built from file names with
 * Record and passed to InsertRecord directly. The tests follow a record from there into sorted
 * rows, column texts, range and car filters, the folder summary and the choice of files to play.
 * Row numbers in the expectations are positions after sorting, not the order of insertion. One
 * test compares the sorting with a simple reference list over many generated records, and the last
 * one checks the folder derived from a file path.
 */
#include <gtest/gtest.h>

#include "CatalogueTestSupport.h"
#include "catalogue/RecordingCatalogue.h"
#include "fixtures/TestSupport.h"

using namespace cataloguetest;

namespace {

// Drops the folders, so that an expected order can be written as plain file names in list order.
std::vector<std::string> ListedNames(const RecordingCatalogue& catalogue) {
    std::vector<std::string> names;
    for (int i = 0; i < catalogue.Model().Count(); ++i)
        names.push_back(std::filesystem::path(catalogue.Model().Row(i).path).filename().string());
    return names;
}

// Keeps what the catalogue reports, in the order of the calls. For a finished scan only the number
// of entries is stored.
struct Listener : CatalogueListener {
    std::vector<std::string> cars;
    std::vector<FolderSummary> summaries;
    std::vector<size_t> finished;
    std::vector<RowPlay> plays;
    void OnNewCarNumber(const std::string& car) override { cars.push_back(car); }
    void OnFolderSummary(const FolderSummary& s) override { summaries.push_back(s); }
    void OnScanFinished(const std::vector<CatalogueEntry>& e) override {
        finished.push_back(e.size());
    }
    void OnSelectAndPlay(const RowPlay& play) override { plays.push_back(play); }
};

}  // namespace

TEST(RecordingList, InsertsInStartOrderAcrossContainersWithChannelTies) {
    RecordingCatalogue catalogue(nullptr);
    const char* arrivals[] = {
        "/r/20150314100000_0000.kvr",    "/r/20150314090000_0000_03.avi",
        "/r/20150314090000_0000_01.avi", "/r/20150314080000_0000_02.flv",
        "/r/20150314090000_0000_02.avi", "/r/20150314090000_0000.kvr",
        "/r/20150314090000_0000_01.flv",
    };
    for (const char* path : arrivals) catalogue.InsertRecord(*Record(path));
    // Start time decides first, then the channel. At 09:00 the 03 file arrives before 01 and 02
    // yet ends up behind them, and the KVR file follows the per-channel files. The 01 FLV arrives
    // last and goes behind the 01 AVI, because an equal channel does not stop the search for a
    // place; only a higher one does.
    EXPECT_EQ(ListedNames(catalogue),
              (std::vector<std::string>{"20150314080000_0000_02.flv", "20150314090000_0000_01.avi",
                                        "20150314090000_0000_01.flv", "20150314090000_0000_02.avi",
                                        "20150314090000_0000_03.avi", "20150314090000_0000.kvr",
                                        "20150314100000_0000.kvr"}));
    // PlayedPaths keeps the order of arrival: its front is the 10:00 file, which is the last row
    // of the list.
    EXPECT_EQ(catalogue.PlayedPaths().front(), arrivals[0]);
    EXPECT_EQ(catalogue.PlayedPaths().size(), 7u);
}

TEST(RecordingList, ColumnsAndKindPictures) {
    RecordingCatalogue catalogue(nullptr);
    // 3725 s is 1 h (3600) + 2 min (120) + 5 s, shown as 01:02:05. The next record gets no
    // duration, which the column shows as dashes.
    catalogue.InsertRecord(*Record("/r/20150314081502_0001_03.avi", 3725));
    catalogue.InsertRecord(*Record("/r/20150314091502_0000.kvr"));
    catalogue.InsertRecord(*Record("/r/20150314101502_0100_01.avi"));
    const RecordingListModel& model = catalogue.Model();
    auto text = [&](int row, int column) {
        return model.data(model.index(row, column)).toString().toStdString();
    };
    EXPECT_EQ(text(0, RecordingListModel::kDate), "2015-03-14");
    EXPECT_EQ(text(0, RecordingListModel::kTime), "08:15:02");
    EXPECT_EQ(text(0, RecordingListModel::kDuration), "01:02:05");
    EXPECT_EQ(text(0, RecordingListModel::kChannel), "3");
    EXPECT_EQ(text(0, RecordingListModel::kPath), "/r/20150314081502_0001_03.avi");
    EXPECT_EQ(text(1, RecordingListModel::kDuration), "--:--:--");
    // The picture number is read through a role of its own, so it is apart from the text that
    // data() returns by default.
    auto picture = [&](int row) {
        return model
            .data(model.index(row, RecordingListModel::kKind), RecordingListModel::kKindPictureRole)
            .toInt();
    };
    EXPECT_EQ(picture(0), 1);
    EXPECT_EQ(picture(1), 0);
    EXPECT_EQ(picture(2), 0);  // motion: a normal recording
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "Path");
}

TEST(RecordingList, RangeAndCarFiltersOfTheRecord) {
    // 08:15:02 for 100 s, i.e. to 08:16:42.
    const int64_t start = 1426320902;
    // Both ends of the range are inclusive, and a record counts as soon as it overlaps the range.
    // The pairs of cases lie one second either side of each limit. The last two use a range wide
    // enough to leave the decision to the car filter, which needs the whole number: CAR12 does not
    // match CAR123.
    struct Case {
        int64_t range_start, range_end;
        std::string car_filter;
        bool listed;
    };
    const Case cases[] = {
        {start + 100, start + 200, "", true},   // ends exactly at the range start
        {start + 101, start + 200, "", false},  // ended before the range
        {start - 50, start, "", true},          // starts at the range end
        {start - 50, start - 1, "", false},     // starts after the range
        {0, start * 2, "CAR123", true},        {0, start * 2, "CAR12", false},
    };
    for (const Case& c : cases) {
        // A new catalogue for each case keeps the count of played paths at 0 or 1.
        RecordingCatalogue catalogue(nullptr);
        auto record = Record("/r/20150314081502_GS_0100_0000_0000_0000_00_00000000_CAR123_03.avi");
        record->range_start = c.range_start;
        record->range_end = c.range_end;
        record->car_filter = c.car_filter;
        // A negative result means that the record was filtered out. Such a record must not enter
        // PlayedPaths either, as the size check below shows.
        const bool listed = catalogue.InsertRecord(*record) >= 0;
        EXPECT_EQ(listed, c.listed) << c.range_start - start << " " << c.range_end - start;
        EXPECT_EQ(catalogue.PlayedPaths().size(), c.listed ? 1u : 0u);
    }
}

TEST(RecordingList, FolderSummaryAndNewCarNumbers) {
    RecordingCatalogue catalogue(nullptr);
    Listener listener;
    // Set before the first insertion, since new car numbers are reported while records come in.
    catalogue.SetListener(&listener);
    catalogue.OpenFolder("");  // resets the summary; nothing to scan without a window
    catalogue.InsertRecord(
        *Record("/r/20150305100000_GS_0100_0000_0000_0000_00_00000000_CARB_01.avi"));
    catalogue.InsertRecord(
        *Record("/r/20150303080000_NM_0010_0000_0000_0000_00_00000000_CARA_01.avi"));
    catalogue.InsertRecord(
        *Record("/r/20150304080000_NM_0010_0000_0000_0000_00_00000000_CARA_02.avi"));
    auto searched = Record("/r/20150301080000_NM_0010_0000_0000_0000_00_00000000_CARC_02.avi");
    // This record starts on 1 March and has a new car number. Were it counted, earliest_start
    // would move back two days and CARC would join the car numbers.
    searched->is_search = 1;
    catalogue.InsertRecord(*searched);

    const FolderSummary& summary = catalogue.Summary();
    EXPECT_EQ(summary.kinds, 3u);
    // The minimum comes from the second record and the maximum from the first, so neither may
    // simply be taken from the first or last arrival.
    EXPECT_EQ(summary.earliest_start, 1425369600);    // 2015-03-03 08:00:00
    EXPECT_EQ(summary.latest_end, 1425549600 + 100);  // 2015-03-05 10:00:00 + 100 s
    // Car numbers stand in order of arrival, not sorted, and the second CARA record adds nothing.
    EXPECT_EQ(summary.car_numbers, "CARB CARA");
    EXPECT_EQ(listener.cars, (std::vector<std::string>{"CARB", "CARA"}));
}

TEST(RecordingList, PlayingARowChoosesTheFilesOfItsStart) {
    testsupport::TempDir dir;
    RecordingCatalogue catalogue(nullptr);
    const std::string kvr = (dir / "20150314070000_0000.kvr").string();
    Touch(kvr);
    auto kvr_record = Record(kvr);
    // 0x5 is binary 101: bit 0 is channel 1 and bit 2 is channel 3. Both channels live in the one
    // KVR file, so slots 0 and 2 of channel_rows point to row 0 and the other slots hold -1.
    kvr_record->channel = 0x5;
    catalogue.InsertRecord(*kvr_record);
    // Nothing creates this file, unlike the KVR file above, so playing row 1 reports it as
    // missing.
    catalogue.InsertRecord(*Record("/gone/20150314071000_0000.kvr"));
    catalogue.InsertRecord(*Record("/r/20150314080000_0000_01.avi", 60));
    catalogue.InsertRecord(*Record("/r/20150314080000_0000_03.avi", 60));
    catalogue.InsertRecord(*Record("/r/20150314080000_0000_04.avi"));  // no duration
    catalogue.InsertRecord(*Record("/r/20150314090000_0000_02.avi", 60));
    catalogue.InsertRecord(*Record("/r/20150314100000_0000_01.flv", 60));
    catalogue.InsertRecord(*Record("/r/20150314100000_0000_02.flv", 60));

    // The eight records are inserted in sorted order, so rows match insertion: 0 and 1 are KVR, 2
    // to 4 the 08:00 AVI files, 5 the 09:00 AVI, 6 and 7 the 10:00 FLV files.
    RowPlay play = catalogue.PlayRow(0);
    EXPECT_EQ(play.result, RowPlay::Result::Play);
    EXPECT_EQ(play.kvr_path, kvr);
    EXPECT_EQ(play.channel_rows,
              (std::array<int, 12>{0, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(catalogue.PlayRow(1).result, RowPlay::Result::FileMissing);

    play = catalogue.PlayRow(3);  // channel 3 of the 08:00 recording
    EXPECT_EQ(play.container, RecordingContainer::Avi);
    // Clicking one channel selects all rows of that start. Slots are channel minus one, so
    // channels 1, 3 and 4 fill slots 0, 2 and 3, and slot 1 stays empty.
    EXPECT_EQ(play.selected_rows, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(play.channel_paths[0], "/r/20150314080000_0000_01.avi");
    EXPECT_EQ(play.channel_paths[2], "/r/20150314080000_0000_03.avi");
    EXPECT_EQ(play.channel_paths[3], "/r/20150314080000_0000_04.avi");
    EXPECT_TRUE(play.channel_paths[1].empty());
    EXPECT_EQ(play.channel_rows[3], 4);
    EXPECT_EQ(play.master_channel, 2);  // last channel with a duration

    play = catalogue.PlayRow(6);  // FLV channel 1: master is the clicked channel
    EXPECT_EQ(play.selected_rows, (std::vector<int>{6, 7}));
    // Both FLV files have a duration, so the rule for AVI would choose slot 1 here.
    EXPECT_EQ(play.master_channel, 0);
    EXPECT_EQ(play.channel_rows[1], 7);
    // Rows run from 0 to 7, so 8 is the first number past the end.
    EXPECT_EQ(catalogue.PlayRow(8).result, RowPlay::Result::NoRow);

    // An absolute time plays the last row starting by then, or row 0.
    const int64_t eight = catalogue.Model().Row(2).entry.start_seconds;
    // Rows 2, 3 and 4 all start at 08:00 and the last of them wins; row 5 starts an hour later. A
    // time before every row gives row 0, and an empty list gives -1.
    EXPECT_EQ(catalogue.RowForTime(eight + 30), 4);
    EXPECT_EQ(catalogue.RowForTime(0), 0);
    EXPECT_EQ(RecordingCatalogue(nullptr).RowForTime(eight), -1);
}

TEST(RecordingList, InsertionMatchesTheWalkFromTheTop) {
    // The reference: walk from the top, stop at a later start or, for a
    // per-channel record, at a row of the same start with a higher channel.
    struct Key {
        int64_t start;
        int32_t channel;
        std::string path;
    };
    std::vector<Key> reference;
    RecordingCatalogue catalogue(nullptr);
    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced. The
    // unsigned product may wrap, which is well defined, and the lambda returns 15 bits taken from
    // the upper half of the new seed.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 300; ++i) {
        // The value fills the hour digit of the name, so the starts are 00:00:00 to 05:00:00. Six
        // starts and four channels for 300 records force many ties, which is where the order is
        // hard to get right.
        const int minute = static_cast<int>(next() % 6);
        const int channel = static_cast<int>(next() % 4) + 1;
        const char* ext = next() % 3 == 0 ? "kvr" : (next() % 2 ? "avi" : "flv");
        // The loop number in the folder part makes each path unique, so the final comparison can
        // tell records of equal start and channel apart.
        char name[64];
        if (std::string(ext) == "kvr")
            std::snprintf(name, sizeof name, "/r/%d/201503140%d0000_0000.kvr", i, minute);
        else
            std::snprintf(name, sizeof name, "/r/%d/201503140%d0000_0000_%02d.%s", i, minute,
                          channel, ext);
        auto record = Record(name);
        ASSERT_TRUE(record) << name;
        const bool per_channel = record->container != RecordingContainer::Kvr;
        size_t at = 0;
        // Goes on past equal starts and equal channels, which keeps ties in order of arrival. With
        // channels 1 and 3 at one start, a new channel 2 stops at the 3 and lands between them; a
        // KVR record passes both.
        while (at < reference.size() && !(reference[at].start > record->start_seconds) &&
               !(per_channel && reference[at].start == record->start_seconds &&
                 reference[at].channel > record->channel))
            ++at;
        reference.insert(reference.begin() + static_cast<long>(at),
                         {record->start_seconds, record->channel, name});
        catalogue.InsertRecord(*record);
    }
    ASSERT_EQ(catalogue.Model().Count(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(catalogue.Model().Row(i).path, reference[static_cast<size_t>(i)].path) << i;
}

TEST(RecordingCatalogue, StartFolderOfARecordingIsTwoLevelsUpButNeverTheRoot) {
    // For /media/disk/x.kvr, two levels up is /media. For /media/x.kvr it would be the root, so
    // the result stays at the file's own folder. A file directly in the root has no other folder
    // to offer, and only then is the result "/".
    const std::pair<const char*, const char*> cases[] = {
        {"/media/disk/20150314/ch1/20150314081502_0000.kvr", "/media/disk/20150314"},
        {"/media/disk/20150314081502_0000.kvr", "/media"},
        {"/media/20150314081502_0000.kvr", "/media"},
        {"/20150314081502_0000.kvr", "/"},
    };
    for (const auto& [file, folder] : cases) EXPECT_EQ(StartFolderForFile(file), folder) << file;
}
