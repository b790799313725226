/*
 * Runs LibavDemuxer on the same kind of generated clip in several containers, and on files it has
 * to refuse. GroupsFile supplies 4 s of video with a key picture each second, ReadVideo gathers
 * the video packets in either direction, and the tests compare times and key flags with what that
 * layout predicts. Packet times are in milliseconds here, so a picture at 25 fps lasts 40.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "container/LibavDemuxer.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Four groups of 25 pictures with B-pictures, and a tone, in each container.
fs::path GroupsFile(const std::string& extension) {
    // 4 s at 25 fps are 100 pictures, and -g 25 puts the key pictures at 0, 1000, 2000 and 3000
    // ms.
    return mediafixtures::MakeMediaFile(
        "groups." + extension,
        "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine -t 4 -c:v libx264 "
        "-pix_fmt yuv420p -g 25 -bf 2 -c:a aac");
}

struct VideoPacket {
    int64_t ms;
    bool key;
};

// Reads to the end in the chosen direction and keeps time and key flag of the video packets. The
// demuxer has to be opened to match: Open for forward, OpenReverse for backward.
std::vector<VideoPacket> ReadVideo(LibavDemuxer& demuxer, bool reverse) {
    std::vector<VideoPacket> packets;
    MediaPacket packet;
    while ((reverse ? demuxer.ReadPacketReverse(packet) : demuxer.ReadPacket(packet)) ==
           kContainerOk) {
        if (packet.stream_id != demuxer.VideoStream()) continue;
        packets.push_back({packet.dts, packet.key});
        // The first video packet of a forward read stands for the stream. At most 4 bytes are
        // copied, so a shorter packet is not read past its end.
        if (!reverse && packets.size() == 1) {
            // H.264 comes with start codes, as the recorder writes it.
            const std::vector<uint8_t> head(packet.data, packet.data + std::min(packet.size, 4));
            // Both start code lengths count: 00 00 00 01 and 00 00 01.
            const bool start_code =
                head == std::vector<uint8_t>{0, 0, 0, 1} ||
                (head.size() >= 3 && head[0] == 0 && head[1] == 0 && head[2] == 1);
            EXPECT_TRUE(start_code);
        }
        // The clips hold 100 pictures, so this stops a demuxer that never reports the end instead
        // of letting the test hang.
        if (packets.size() > 1000) break;
    }
    return packets;
}

}  // namespace

// Video times are decode times from 0, one picture apart, so that they grow
// in the order the engine decodes; the H.264 of every container comes with
// start codes.
TEST(LibavDemuxer, VideoTimesStartAtZeroAndGrowByOnePicture) {
    for (const char* extension : {"mp4", "mkv", "ts", "mov"}) {
        SCOPED_TRACE(extension);
        LibavDemuxer demuxer;
        ASSERT_EQ(demuxer.Open(GroupsFile(extension).string()), kContainerOk);
        // The tolerance of 0.1 s allows for sound that does not end exactly with the last picture.
        EXPECT_NEAR(double(demuxer.DurationUs()), 4e6, 0.1e6);
        EXPECT_EQ(demuxer.FrameRate(), 25);
        const auto packets = ReadVideo(demuxer, false);
        // Has to stop the test on failure, since front() below needs at least one packet.
        ASSERT_EQ(packets.size(), 100u);
        EXPECT_EQ(packets.front().ms, 0);
        for (size_t i = 1; i < packets.size(); ++i)
            EXPECT_NEAR(double(packets[i].ms - packets[i - 1].ms), 40, 1) << i;
        EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](auto& p) { return p.key; }), 4);
    }
}

// Reverse reading hands out the groups of pictures last group first, each
// in decode order, every picture once.
TEST(LibavDemuxer, ReverseReadingGivesEveryGroupLastFirst) {
    for (const char* extension : {"mp4", "mkv", "ts"}) {
        SCOPED_TRACE(extension);
        LibavDemuxer demuxer;
        ASSERT_EQ(demuxer.OpenReverse(GroupsFile(extension).string()), kContainerOk);
        const auto packets = ReadVideo(demuxer, true);
        ASSERT_EQ(packets.size(), 100u);
        std::vector<int64_t> group_starts;
        for (const auto& p : packets)
            if (p.key) group_starts.push_back(p.ms);
        // One key picture per group, so their times show the order in which the groups came.
        EXPECT_EQ(group_starts, (std::vector<int64_t>{3000, 2000, 1000, 0}));
        std::vector<int64_t> times;
        for (const auto& p : packets) times.push_back(p.ms);
        // std::unique finds equal neighbours only, hence the sort. With 100 packets and no time
        // repeated, no picture was delivered twice.
        std::sort(times.begin(), times.end());
        EXPECT_EQ(std::unique(times.begin(), times.end()), times.end());
    }
}

TEST(LibavDemuxer, SeekLandsOnTheKeyPictureAtOrBefore) {
    LibavDemuxer demuxer;
    ASSERT_EQ(demuxer.Open(GroupsFile("mp4").string()), kContainerOk);
    // The rule here is at or before, not nearest: 2500 is midway between 2000 and 3000 and goes
    // back to 2000, and 3999 goes back 999 ms to 3000. A target on a key picture, such as 1000,
    // stays there. The cases share one demuxer, so the seeks run both backward and forward from
    // where the last one left off.
    const struct {
        int64_t target;
        int64_t landed;
    } cases[] = {{2500, 2000}, {1000, 1000}, {0, 0}, {3999, 3000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(demuxer.SeekToMs(c.target)) << c.target;
        MediaPacket packet;
        // Passes over sound packets that precede the key picture.
        do {
            ASSERT_EQ(demuxer.ReadPacket(packet), kContainerOk);
        } while (packet.stream_id != demuxer.VideoStream());
        EXPECT_EQ(packet.dts, c.landed) << c.target;
        EXPECT_TRUE(packet.key) << c.target;
    }
}

TEST(LibavDemuxer, FilesWithoutPicturesAreRefusedWithTheReason) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "noise.mp4", std::string(8192, '\x5a'));
    // Bytes that are no container, a missing file and a URL give kContainerInvalidData; a readable
    // file holding sound alone gives kContainerNoVideo.
    const struct {
        fs::path file;
        int result;
    } cases[] = {
        {dir / "noise.mp4", kContainerInvalidData},
        {dir / "missing.mkv", kContainerInvalidData},
        {mediafixtures::MakeMediaFile("sound.mp4", "-f lavfi -i sine -t 1 -c:a aac"),
         kContainerNoVideo},
        // Only local files: a URL is a file name like any other.
        {"tcp://127.0.0.1:9/clip.mp4", kContainerInvalidData},
    };
    for (const auto& c : cases) {
        LibavDemuxer demuxer;
        EXPECT_EQ(demuxer.Open(c.file.string()), c.result) << c.file;
        // A refused file must not leave the demuxer open, also when the container itself could be
        // read.
        EXPECT_FALSE(demuxer.IsOpen());
    }
}
