/*
 * Checks which files a folder walk reports, in what order, and what their records say. The tests
 * lay out a temporary folder or a cached fixture, run a walk over it with the table prober or the
 * real container probes, and collect the records that the walk's callback hands over. Walks that
 * might wait on a pipe or get lost among links run on a second thread under a time limit. A walk
 * that ends too late gives back an empty outcome with ended false, so check ended before trusting
 * the paths.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>

#include "CatalogueTestSupport.h"
#include "catalogue/FolderScan.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"

using namespace cataloguetest;

namespace {

std::vector<std::string> WalkNames(const ScanRequest& request, RecordingProber& prober) {
    std::vector<std::string> names;
    FolderWalk walk(request, prober, [&](std::unique_ptr<ScanRecord> record) {
        // Cuts off the start folder and the slash after it, so request.folder must not end in a
        // slash itself.
        names.push_back(record->path.substr(request.folder.size() + 1));
    });
    EXPECT_TRUE(walk.Run());
    return names;
}

}  // namespace

TEST(FolderWalk, DepthFirstInNameOrderWithExtensionsOfAnyCase) {
    testsupport::TempDir dir;
    Touch(dir / "20150314081502_0000_01.AVI");
    // Files and folders are sorted together: b_day is walked to its end between the file starting
    // with 2 and the one starting with d.
    Touch(dir / "b_day/20150315081502_0000_01.avi");
    Touch(dir / "b_day/inner/20150316081502_0000.kvr");
    // The last extension decides, so this one is a text file and is left out.
    Touch(dir / "c.flv.txt");
    Touch(dir / "d_20150317081502_0000_02.Flv");
    Touch(dir / "notes.txt");
    Touch(dir / "z_20150318081502_0000.kvr");
    // Points back to the start folder. If the walk followed it again, the names would show up a
    // second time under b_day/loop.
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
    Touch(dir / "20150314081505_0100_01.avi");  // motion: a normal recording
    Touch(dir / "20150314081506_0001_01.flv");  // kind 1
    struct Case {
        uint32_t mode;
        std::vector<std::string> names;
    };
    // The FLV file is of kind 1, yet it stays in the list for normal recordings and even for mode
    // 0, which lets no other file through.
    const Case cases[] = {
        {kModeAll,
         {"20150314081502_0000.kvr", "20150314081503_0001.kvr", "20150314081504_0001_01.avi",
          "20150314081505_0100_01.avi", "20150314081506_0001_01.flv"}},
        {kModeNormal,
         {"20150314081502_0000.kvr", "20150314081505_0100_01.avi", "20150314081506_0001_01.flv"}},
        {kModeAlarm,
         {"20150314081503_0001.kvr", "20150314081504_0001_01.avi", "20150314081506_0001_01.flv"}},
        {kModeBoth,
         {"20150314081502_0000.kvr", "20150314081503_0001.kvr", "20150314081504_0001_01.avi",
          "20150314081505_0100_01.avi", "20150314081506_0001_01.flv"}},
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
    // The first four names lack a duration and need a probe. The last two carry one, so the prober
    // must not be asked about them even though the table has an answer.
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
    // Bits 0 to 2, which a KVR file shows as channels 1,2,3. AVI and FLV files keep the channel
    // from their name and ignore this mask.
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
        // Copies the record, because the walk's own object is gone once the callback returns.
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
    // Both long names give 65 s, but in different units: 0065 is seconds in the AVI name and
    // 0065432 is milliseconds in the KVR name. The last number differs as well: 03 is channel 3 of
    // the AVI file, while 7 is a bit mask for channels 1,2,3 of the KVR file. The probed 42 s and
    // PROBED must not appear in either row.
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
    // For KVR the number is a mask: 0x801 has bits 0 and 11 set, giving 1 and 12, and bit 12 lies
    // past the last channel and gives no text. For AVI and FLV it is a channel index counted from
    // 0, so 11 reads as 12.
    const Case cases[] = {
        {RecordingContainer::Kvr, 0x7, "1,2,3"}, {RecordingContainer::Kvr, 0x801, "1,12"},
        {RecordingContainer::Kvr, 0x1000, ""},   {RecordingContainer::Avi, 0, "1"},
        {RecordingContainer::Flv, 11, "12"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChannelText(c.container, c.channel), c.text);
}

TEST(FolderWalk, ListEntryRotatesPerChannelParameters) {
    // The name says channel 3, which is index 2. The probe of a single-channel file fills index 0,
    // and the list entry moves each value on by two places.
    auto avi = Record("/r/20150314081502_0000_03.avi");
    avi->params.bit_rate[0] = 512000;
    avi->params.width[0] = 704;
    avi->params.width[7] = 9;
    const ListEntry entry = ListEntry::FromRecord(*avi);
    EXPECT_EQ(entry.bit_rate[2], 512000);
    EXPECT_EQ(entry.width[2], 704);
    // Index 7 moves on by two and wraps round: (7 + 2) % 8 = 1.
    EXPECT_EQ(entry.width[1], 9);

    // A KVR record already has one slot for each channel, so nothing is moved.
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
            // Encoded under a temporary name and renamed when finished, so that an encode cut
            // short is not taken for a good cached file on the next run. The format is passed with
            // -f because the .part ending does not tell ffmpeg.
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
        // The 02 in the name is channel 2, so the probed values land at index 1.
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
    // The marker is written last. Without it the folder may be half written, so it is removed and
    // built again from the start.
    if (!std::filesystem::exists(root / "done")) {
        std::filesystem::remove_all(root);
        fixture::WrittenRecording written;
        std::string error;
        ASSERT_TRUE(fixture::WriteKvrRecording(root, recording, &written, &error)) << error;
        testsupport::WriteFile(root / "done", "");
    }
    ScanRequest request;
    // The done marker lies inside the scanned folder too, but it has no recording extension and
    // does not add a record.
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
    // The third channel has its size at index 2 and the first at index 0, as KVR parameters are
    // not rotated.
    EXPECT_EQ(records[0].params.width[2], 176);
    EXPECT_EQ(records[0].params.height[0], 144);
}

namespace {

// Runs the walk on its own thread; a walk that has not ended after `limit`
// counts as hung (the test then releases what it may be waiting on).
struct TimedWalk {
    std::vector<std::string> paths;
    WalkSkips skips;
    bool ended = false;
};

TimedWalk WalkWithin(const ScanRequest& request, RecordingProber& prober,
                     std::chrono::seconds limit, std::function<void()> release = {}) {
    // Owned jointly with the walk's thread. The request and the prober are captured by reference
    // instead, which holds because both ways out of this function wait for the thread to end
    // first.
    auto result = std::make_shared<TimedWalk>();
    auto walk = std::async(std::launch::async, [&request, &prober, result] {
        FolderWalk w(request, prober,
                     [&](std::unique_ptr<ScanRecord> r) { result->paths.push_back(r->path); });
        w.Run();
        result->skips = w.Skips();
    });
    if (walk.wait_for(limit) != std::future_status::ready) {
        // The wait after this has no limit. A walk that blocks for good needs a release function
        // that frees it, or the test program hangs here.
        if (release) release();
        walk.wait();
        return {};
    }
    // Set after the future is ready, when the thread no longer writes to the result, so the copy
    // below reads finished data.
    result->ended = true;
    return *result;
}

ScanRequest RequestFor(const std::filesystem::path& folder) {
    ScanRequest request;
    request.folder = folder.string();
    request.mode = kModeAll;
    return request;
}

}  // namespace

// Pipes and sockets named like recordings are no recordings: the walk (with
// the real probes, which open the short names) neither lists nor waits on them.
TEST(FolderWalk, SkipsPipesAndSocketsNamedLikeRecordings) {
    testsupport::TempDir dir;
    const std::string names[] = {"20150314081502_0000.kvr", "20150314081502_0000_01.avi",
                                 "20150314081502_0000_02.flv"};
    for (const std::string& name : names) ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    // Binding a Unix socket creates a file of that name, which gives the walk a socket that looks
    // like a KVR recording.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "20150314081503_0000.kvr").string();
    // The structure is zeroed and one byte is left over, so the path stays terminated.
    std::strncpy(address.sun_path, sock_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // An ordinary file as a control: its name holds all the walk needs, so it must be listed in
    // spite of its filler content.
    Touch(dir / "20150315081502_GS_0100_0000_0000_0000_00_00000000_CAR7_02.avi", 5);

    // Opening a pipe for reading blocks until a writer comes. The release opens each one for
    // writing, and O_NONBLOCK makes that open fail at once, rather than block in turn, when nobody
    // is reading.
    const TimedWalk walk =
        WalkWithin(RequestFor(dir.path()), ContainerProber(), std::chrono::seconds(10), [&] {
            // Let an open that waits for a writer return.
            for (const std::string& name : names)
                ::close(::open((dir / name).c_str(), O_WRONLY | O_NONBLOCK));
        });
    ::close(sock);
    ASSERT_TRUE(walk.ended) << "the walk waited on a pipe";
    ASSERT_EQ(walk.paths.size(), 1u);
    EXPECT_EQ(std::filesystem::path(walk.paths[0]).filename(),
              "20150315081502_GS_0100_0000_0000_0000_00_00000000_CAR7_02.avi");
}

// Folders that link to each other in a diamond (two links from each level to
// the next) are walked once each, whatever the path to them; so is a folder
// linked into itself.
TEST(FolderWalk, WalksEachFolderOnceWhateverTheLinks) {
    testsupport::TempDir dir;
    constexpr int kLevels = 30;  // 2^30 paths to the bottom, within the depth limit
    for (int level = 0; level < kLevels; ++level) {
        const auto folder = dir / ("level" + std::to_string(level));
        std::filesystem::create_directories(folder);
        const auto next = dir / ("level" + std::to_string(level + 1));
        // Both links lead to the next level, which does not exist yet; a symbolic link may be made
        // before its target.
        std::filesystem::create_directory_symlink(next, folder / "a");
        std::filesystem::create_directory_symlink(next, folder / "b");
    }
    // The loop makes levels 0 to 29, so the folder that the last two links point to is added here.
    std::filesystem::create_directories(dir / ("level" + std::to_string(kLevels)));
    Touch(dir / ("level" + std::to_string(kLevels)) / "20150314081502_0000.kvr", 5);
    TableProber prober;
    const TimedWalk walk = WalkWithin(RequestFor(dir / "level0"), prober, std::chrono::seconds(20));
    ASSERT_TRUE(walk.ended);
    // The file can be reached by 2^30 paths. A walk that did not remember the folders it had
    // visited would list it again for each path and run far past the 20 seconds.
    EXPECT_EQ(walk.paths.size(), 1u);
}

// Pseudo file systems are never walked, through a link or as the start; a
// file system mounted below the start folder only when the request says so,
// and the walk says what it left out. Folders too deep are left out as well.
TEST(FolderWalk, StaysOffPseudoAndOtherFileSystemsAndBelowTheDepthLimit) {
    testsupport::TempDir dir;
    Touch(dir / "disk/20150314081502_0000.kvr", 5);
    // These links sit beside a real recording, so the walk has to step over them and still list
    // that one file.
    std::filesystem::create_directory_symlink("/proc", dir / "disk/proc");
    std::filesystem::create_directory_symlink("/sys", dir / "disk/sys");
    TableProber prober;
    const TimedWalk linked = WalkWithin(RequestFor(dir / "disk"), prober, std::chrono::seconds(20));
    ASSERT_TRUE(linked.ended);
    EXPECT_EQ(linked.paths.size(), 1u);
    EXPECT_TRUE(IsPseudoFileSystem("/proc"));
    EXPECT_FALSE(IsPseudoFileSystem(dir.path().string()));
    // A start folder given directly is held to the same rule, and the walk ends with no paths.
    const TimedWalk proc = WalkWithin(RequestFor("/proc"), prober, std::chrono::seconds(5));
    ASSERT_TRUE(proc.ended);
    EXPECT_TRUE(proc.paths.empty());

    std::filesystem::path deep = dir / "deep";
    // The start folder counts as level 0. The file at the limit is listed, and the one a level
    // below it is not.
    for (int level = 1; level <= kMaxScanDepth + 2; ++level) {
        deep /= "d";
        if (level == kMaxScanDepth) Touch(deep / "20150314081502_0001.kvr");
        if (level == kMaxScanDepth + 1) Touch(deep / "20150314081502_0002.kvr");
    }
    // Adds the last level, which holds no file of its own. Both levels below the limit count as
    // one skip, because the walk stops at the upper one and does not see the other.
    std::filesystem::create_directories(deep);
    const TimedWalk depth = WalkWithin(RequestFor(dir / "deep"), prober, std::chrono::seconds(5));
    ASSERT_EQ(depth.paths.size(), 1u);
    EXPECT_NE(depth.paths[0].find("20150314081502_0001.kvr"), std::string::npos);
    EXPECT_EQ(depth.skips.too_deep, 1);
    EXPECT_NE(depth.skips.Notice().find("32 levels"), std::string::npos) << depth.skips.Notice();

    const auto usb = dir / "disk/usb";
    std::filesystem::create_directories(usb);
    // Mounting needs privileges that a test run may lack. This part comes last because a skip
    // leaves the test at once, and the checks above have been made by then.
    if (::mount("tmpfs", usb.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    Touch(usb / "20150315081502_0000.kvr", 5);
    ScanRequest request = RequestFor(dir / "disk");
    const TimedWalk stays = WalkWithin(request, prober, std::chrono::seconds(20));
    // The same folder is walked twice, and the flag is the one thing that changes between the two
    // runs.
    request.cross_file_systems = true;
    const TimedWalk crosses = WalkWithin(request, prober, std::chrono::seconds(20));
    ::umount(usb.c_str());
    EXPECT_EQ(stays.paths.size(), 1u);
    // Only the mounted folder is counted; the links to /proc and /sys in the same folder do not
    // add to this number.
    EXPECT_EQ(stays.skips.other_file_systems, 1);
    EXPECT_NE(stays.skips.Notice().find(usb.string()), std::string::npos) << stays.skips.Notice();
    EXPECT_EQ(crosses.paths.size(), 2u);
}

// The longest name a file system holds (255 bytes) is listed with what it
// says; a longer one cannot be made, which the user is told by the system.
TEST(FolderWalk, TheLongestNameAFileSystemHoldsIsListed) {
    testsupport::TempDir dir;
    std::string name = "20150314081502_GS_0100_0000_0000_0000_00_00000000_CAR7_02_";
    // Pads with x so that the name and the four characters of the extension come to 255 bytes.
    name += std::string(255 - name.size() - 4, 'x') + ".avi";
    ASSERT_EQ(name.size(), 255u);
    Touch(dir / name, 3);
    TableProber prober;
    ScanRequest request = RequestFor(dir.path());
    std::vector<ScanRecord> records;
    FolderWalk walk(request, prober, [&](std::unique_ptr<ScanRecord> r) { records.push_back(*r); });
    ASSERT_TRUE(walk.Run());
    ASSERT_EQ(records.size(), 1u);
    // 2015-03-14 08:15:02 UTC, which is 29702 s after midnight.
    EXPECT_EQ(records[0].start_seconds, 1426320902);
    EXPECT_EQ(records[0].kind, 1u);
    EXPECT_EQ(records[0].car_number, "CAR7");
    // The channel is read from the 02 even though the padding follows it.
    EXPECT_EQ(records[0].channel_text, "2");
    // One more byte makes 256, and the system itself refuses to create the file. The errno check
    // has to come straight after, before another call can change the value.
    EXPECT_EQ(::creat((dir / (name + "x")).c_str(), 0600), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}
