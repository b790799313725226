#include <gtest/gtest.h>

#include <algorithm>

#include "CatalogueTestSupport.h"
#include "catalogue/FolderScan.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"

using namespace cataloguetest;

namespace {

std::vector<std::string> WalkNames(const ScanRequest& request, RecordingProber& prober) {
    std::vector<std::string> names;
    FolderWalk walk(request, prober, [&](std::unique_ptr<ScanRecord> record) {
        names.push_back(record->path.substr(request.folder.size() + 1));
    });
    EXPECT_TRUE(walk.Run());
    return names;
}

}  // namespace

TEST(FolderWalk, DepthFirstInNameOrderWithExtensionsOfAnyCase) {
    testsupport::TempDir dir;
    Touch(dir / "20150314081502_0000_01.AVI");
    Touch(dir / "b_day/20150315081502_0000_01.avi");
    Touch(dir / "b_day/inner/20150316081502_0000.kvr");
    Touch(dir / "c.flv.txt");
    Touch(dir / "d_20150317081502_0000_02.Flv");
    Touch(dir / "notes.txt");
    Touch(dir / "z_20150318081502_0000.kvr");
    std::filesystem::create_directory_symlink(dir.path(), dir / "b_day/loop");

    ScanRequest request;
    request.folder = dir.path().string();
    request.mode = kModeAll;
    TableProber prober;
    EXPECT_EQ(
        WalkNames(request, prober),
        (std::vector<std::string>{"20150314081502_0000_01.AVI", "b_day/20150315081502_0000_01.avi",
                                  "b_day/inner/20150316081502_0000.kvr",
                                  "d_20150317081502_0000_02.Flv", "z_20150318081502_0000.kvr"}));
}

TEST(FolderWalk, ModeFilterDropsKvrAndAviButNeverFlv) {
    testsupport::TempDir dir;
    Touch(dir / "20150314081502_0000.kvr");     // kind 0
    Touch(dir / "20150314081503_0001.kvr");     // kind 1
    Touch(dir / "20150314081504_0001_01.avi");  // kind 1
    Touch(dir / "20150314081505_0100_01.avi");  // kind 0x100
    Touch(dir / "20150314081506_0001_01.flv");  // kind 1
    struct Case {
        uint32_t mode;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {kModeAll,
         {"20150314081502_0000.kvr", "20150314081503_0001.kvr", "20150314081504_0001_01.avi",
          "20150314081505_0100_01.avi", "20150314081506_0001_01.flv"}},
        {kModeNormal, {"20150314081502_0000.kvr", "20150314081506_0001_01.flv"}},
        {kModeAlarm,
         {"20150314081503_0001.kvr", "20150314081504_0001_01.avi", "20150314081506_0001_01.flv"}},
        {kModeBoth,
         {"20150314081502_0000.kvr", "20150314081503_0001.kvr", "20150314081504_0001_01.avi",
          "20150314081506_0001_01.flv"}},
        {0, {"20150314081506_0001_01.flv"}},
    };
    TableProber prober;
    for (const Case& c : cases) {
        ScanRequest request;
        request.folder = dir.path().string();
        request.mode = c.mode;
        EXPECT_EQ(WalkNames(request, prober), c.names) << "mode " << c.mode;
    }
}

TEST(FolderWalk, ProbesOnlyNamesThatCarryNoDuration) {
    testsupport::TempDir dir;
    const std::string long_avi = "20150314081502_GS_0065_0000_0000_0000_00_00000000_CAR123_03.avi";
    const std::string long_kvr =
        "20150314081502_NM_0065432_0000000000_0000_0000_00_00000000_CAR_7.kvr";
    const std::string names[] = {"20150314081502_0000.kvr",
                                 "20150314081502_0000_02.avi",
                                 "Event_20150314081502_04.avi",
                                 "20150314081502_0000_05.flv",
                                 long_avi,
                                 long_kvr};
    TableProber prober;
    ProbedRecording probed;
    probed.duration_seconds = 42;
    probed.car_number = "PROBED";
    probed.channel_mask = 0x7;
    probed.params.width[0] = 704;
    for (const auto& name : names) {
        Touch(dir / name, 10);
        prober.Set(name, probed);
    }
    ScanRequest request;
    request.folder = dir.path().string();
    request.mode = kModeAll;
    std::map<std::string, ScanRecord> records;
    FolderWalk walk(request, prober, [&](std::unique_ptr<ScanRecord> record) {
        records[std::filesystem::path(record->path).filename().string()] = *record;
    });
    ASSERT_TRUE(walk.Run());
    EXPECT_EQ(prober.Calls(), 4);

    struct Expect {
        std::string name;
        int64_t duration;
        std::string car;
        std::string channels;
        uint32_t kind;
    };
    const Expect expected[] = {
        {names[0], 42, "PROBED", "1,2,3", 0}, {names[1], 42, "PROBED", "2", 0},
        {names[2], 42, "PROBED", "4", 1},     {names[3], 42, "PROBED", "5", 0},
        {long_avi, 65, "CAR123", "3", 1},     {long_kvr, 65, "", "1,2,3", 0},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const ScanRecord& r = records.at(e.name);
        EXPECT_EQ(r.duration, e.duration);
        EXPECT_EQ(r.car_number, e.car);
        EXPECT_EQ(r.channel_text, e.channels);
        EXPECT_EQ(r.kind, e.kind);
        EXPECT_EQ(r.file_size, 10u);
    }
    EXPECT_EQ(records.at(names[0]).params.width[0], 704);
}

TEST(FolderWalk, ChannelText) {
    struct Case {
        RecordingContainer container;
        int32_t channel;
        const char* text;
    };
    const Case cases[] = {
        {RecordingContainer::Kvr, 0x7, "1,2,3"}, {RecordingContainer::Kvr, 0x801, "1,12"},
        {RecordingContainer::Kvr, 0x1000, ""},   {RecordingContainer::Avi, 0, "1"},
        {RecordingContainer::Flv, 11, "12"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChannelText(c.container, c.channel), c.text);
}

TEST(FolderWalk, ListEntryRotatesPerChannelParameters) {
    auto avi = Record("/r/20150314081502_0000_03.avi");
    avi->params.bit_rate[0] = 512000;
    avi->params.width[0] = 704;
    avi->params.width[7] = 9;
    const ListEntry entry = ListEntry::FromRecord(*avi);
    EXPECT_EQ(entry.bit_rate[2], 512000);
    EXPECT_EQ(entry.width[2], 704);
    EXPECT_EQ(entry.width[1], 9);

    auto kvr = Record("/r/20150314081502_0000.kvr");
    kvr->params.width[0] = 704;
    EXPECT_EQ(ListEntry::FromRecord(*kvr).width[0], 704);
}

TEST(FolderWalk, ReadsShortNamedAviAndFlvFilesWithTheContainerProbes) {
    testsupport::TempDir dir;
    for (const char* format : {"avi", "flv"}) {
        const auto cached =
            testsupport::FixtureCacheDir() / (std::string("catalogue-3s-320x240.") + format);
        if (!std::filesystem::exists(cached)) {
            const std::string tmp = cached.string() + ".part";
            ASSERT_EQ(testsupport::RunCommand(
                          "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 3 "
                          "-c:v libx264 -preset ultrafast -f " +
                          std::string(format) + " '" + tmp + "'"),
                      0);
            std::filesystem::rename(tmp, cached);
        }
        std::filesystem::copy_file(cached, dir / (std::string("20150314081502_0000_02.") + format));
    }
    ScanRequest request;
    request.folder = dir.path().string();
    request.mode = kModeAll;
    std::vector<ScanRecord> records;
    FolderWalk walk(request, ContainerProber(),
                    [&](std::unique_ptr<ScanRecord> record) { records.push_back(*record); });
    ASSERT_TRUE(walk.Run());
    ASSERT_EQ(records.size(), 2u);
    for (const ScanRecord& record : records) {
        SCOPED_TRACE(record.path);
        EXPECT_EQ(record.duration, 3);
        const ListEntry entry = ListEntry::FromRecord(record);
        EXPECT_EQ(entry.width[1], 320);
        EXPECT_EQ(entry.height[1], 240);
        EXPECT_EQ(entry.frame_rate[1], 25);
    }
}

TEST(FolderWalk, ReadsAThreeChannelKvrRecordingWithTheContainerProbe) {
    const auto root = testsupport::FixtureCacheDir() / "catalogue-kvr-3ch";
    fixture::RecordingSpec recording;
    recording.channels = 3;
    recording.seconds = 2;
    recording.video = {176, 144, 25, 25, 0, 1};
    recording.audio = fixture::AudioCodec::None;
    if (!std::filesystem::exists(root / "done")) {
        std::filesystem::remove_all(root);
        fixture::WrittenRecording written;
        std::string error;
        ASSERT_TRUE(fixture::WriteKvrRecording(root, recording, &written, &error)) << error;
        testsupport::WriteFile(root / "done", "");
    }
    ScanRequest request;
    request.folder = root.string();
    request.mode = kModeAll;
    std::vector<ScanRecord> records;
    FolderWalk walk(request, ContainerProber(),
                    [&](std::unique_ptr<ScanRecord> record) { records.push_back(*record); });
    ASSERT_TRUE(walk.Run());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel_text, "1,2,3");
    EXPECT_EQ(records[0].duration, 2);
    EXPECT_EQ(records[0].car_number, recording.car);
    EXPECT_EQ(records[0].params.width[2], 176);
    EXPECT_EQ(records[0].params.height[0], 144);
}
