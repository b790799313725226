/*
 * Pins down how a search date and optional time become UTC second bounds, how those bounds filter
 * records on insertion, and how catalogue rows turn into property values and display strings. The
 * catalogue tests build records with a support helper, insert them into a catalogue that has no
 * message target, and read the result back through its model by row number. Insertion therefore
 * has to come before any row lookup, and the row numbers depend on which records were let in.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "CatalogueTestSupport.h"
#include "catalogue/FileProperties.h"
#include "catalogue/SearchRange.h"

using namespace cataloguetest;

TEST(SearchRange, BoundsReadTheDateAndTimeAsUtc) {
    const SearchDate day{2015, 3, 14};
    // 08:15:02 is 29702 seconds into the day, and 1426291200 + 29702 = 1426320902. A missing time
    // means the first second of the day for a start and the last one, 86399, for an end.
    EXPECT_EQ(SearchRangeStart(day, SearchTime{8, 15, 2}), 1426320902);
    EXPECT_EQ(SearchRangeStart(day, std::nullopt), 1426291200);
    EXPECT_EQ(SearchRangeEnd(day, std::nullopt), 1426291200 + 86399);
    EXPECT_EQ(SearchRangeEnd(day, SearchTime{23, 59, 59}), 1426291200 + 86399);
    // The two flags are independent bits: the first argument adds 1 and the second adds 2.
    EXPECT_EQ(SearchMode(true, false), 1u);
    EXPECT_EQ(SearchMode(false, true), 2u);
    EXPECT_EQ(SearchMode(true, true), 3u);
    EXPECT_EQ(SearchMode(false, false), 0u);
}

TEST(SearchRange, ARangeEndingAtDayEndKeepsALateStart) {
    RecordingCatalogue catalogue(nullptr);
    const SearchDate day{2015, 3, 14};
    // The first recording starts at 23:59:00 and lasts 60 seconds, so it runs past the range end
    // of 23:59:59 and must still be kept. The second lies wholly in the day before and is dropped
    // on insertion.
    for (const char* path : {"/r/20150314235900_0000_01.avi", "/r/20150313120000_0000_01.avi"}) {
        auto record = Record(path, 60);
        record->range_start = SearchRangeStart(day, std::nullopt);
        record->range_end = SearchRangeEnd(day, std::nullopt);
        catalogue.InsertRecord(*record);
    }
    ASSERT_EQ(catalogue.Model().Count(), 1);
    EXPECT_EQ(catalogue.Model().Row(0).path, "/r/20150314235900_0000_01.avi");
}

TEST(SearchRange, SummaryDatesAreTheRecordingsOwnDays) {
    const SearchDate start = SearchDateOf(1425369600 + 3600);  // 2015-03-03 01:00
    const SearchDate end = SearchDateOf(1425599999);           // 2015-03-05 23:59:59
    EXPECT_EQ(start.day, 3);
    EXPECT_EQ(end.day, 5);
    EXPECT_EQ(end.month, 3);

    const char* saved = std::getenv("TZ");
    // The old value is copied because the pointer from getenv may no longer be valid after setenv.
    const std::string old = saved ? saved : "";
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // 02:00 local is 18:00 UTC the day before; the offset is +8 hours.
    EXPECT_EQ(ZoneOffsetSeconds(1426291200 - 6 * 3600), 8 * 3600);
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    // The zone is process-wide state, so it is put back and reread for the tests that run later.
    tzset();
}

TEST(FileProperties, Formats) {
    // Sizes use steps of 1024, so 2500000 / 1048576 gives 2.38, while bit rates below are divided
    // by 1000.
    EXPECT_EQ(FormatPropertySize(2500000), "2.38 MB");
    EXPECT_EQ(FormatPropertySize(2048), "2.00 KB");
    EXPECT_EQ(FormatPropertySize(1023), "1023 B");
    EXPECT_EQ(FormatPropertySize(1048576), "1.00 MB");
    EXPECT_EQ(FormatPropertyDuration(3725), "01:02:05");
    EXPECT_EQ(FormatPropertyKbps(512000 + 256000), "768.000 kbps");
    EXPECT_EQ(FormatPropertyResolution(704, 576), "704 X 576 ");
    EXPECT_EQ(FormatPropertyFps(25), "25 fps");
    EXPECT_EQ(FormatPropertyChannel(4), "channel 5");
    EXPECT_EQ(ListMenuResource("English"), 234);
    EXPECT_EQ(ListMenuResource("Chinese"), 235);
    EXPECT_EQ(ListMenuResource("French"), 239);
    EXPECT_EQ(ListMenuResource("German"), 240);
    EXPECT_EQ(ListMenuResource("Dutch"), 241);
    // An unknown language gets the same menu as English.
    EXPECT_EQ(ListMenuResource("Klingon"), 234);
}

TEST(FileProperties, PerChannelRowsFillTheirOwnChannels) {
    RecordingCatalogue catalogue(nullptr);
    for (int channel : {1, 3}) {
        auto record = Record("/r/20150314081502_0000_0" + std::to_string(channel) + ".avi", 3725);
        record->params.width[0] = 700 + channel;
        record->params.bit_rate[0] = channel == 1 ? 512000 : 256000;
        record->file_size = 2500000;
        catalogue.InsertRecord(*record);
    }
    catalogue.InsertRecord(*Record("/r/20150314091502_0000_02.avi"));
    auto kvr = Record("/r/20150314101502_0000.kvr", 60);
    kvr->params.width = {1, 2, 3, 4, 5, 6, 7, 8};
    catalogue.InsertRecord(*kvr);

    for (int row : {0, 1}) {
        // Either row of the pair gives the same merged values: channels 1 and 3 fill slots 0 and
        // 2, and the path loses its channel suffix and extension. Size and duration are those of
        // one file, not sums. The 09:15 recording of channel 2 belongs to another start time, so
        // slot 1 stays 0.
        FilePropertyValues values;
        ASSERT_TRUE(FillFileProperty(catalogue.Model(), row, &values));
        EXPECT_EQ(values.path, "/r/20150314081502_0000");
        EXPECT_EQ(values.file_type, ".avi");
        EXPECT_EQ(values.size, 2500000u);
        EXPECT_EQ(values.duration, 3725u);
        EXPECT_EQ(values.width, (std::array<uint32_t, 8>{701, 0, 703, 0, 0, 0, 0, 0}));
        EXPECT_EQ(values.bit_rate[0] + values.bit_rate[2], 768000u);
    }
    FilePropertyValues values;
    ASSERT_TRUE(FillFileProperty(catalogue.Model(), 3, &values));
    EXPECT_EQ(values.path, "/r/20150314101502_0000.kvr");
    EXPECT_EQ(values.width, (std::array<uint32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(FillFileProperty(catalogue.Model(), 4, &values));

    const SinglePropertyValues single = FillSingleProperty(catalogue.Model().Row(3), 4);
    EXPECT_EQ(single.width, 5u);
    EXPECT_EQ(single.channel, 4);
    std::array<int, 12> rows;
    rows.fill(-1);
    rows[2] = 7;
    rows[0] = 3;
    EXPECT_EQ(PropertyRowForSlot(rows, RecordingContainer::Avi, 2), 7);
    EXPECT_EQ(PropertyRowForSlot(rows, RecordingContainer::Avi, 1), -1);
    // A .kvr holds its channels in one file, so slot 4 resolves to the row in slot 0.
    EXPECT_EQ(PropertyRowForSlot(rows, RecordingContainer::Kvr, 4), 3);
}
