/*
 * Runs AviDemuxer and ProbeAviInfo on AVIs generated by ffmpeg, on malformed files and on a clip
 * muxed here through libavformat. A test opens a file, then reads forward, seeks or reads
 * backward, and compares the packets with ffprobe's listing or with frame numbers worked out from
 * the key frame seconds. Video dts counts frames, so at 25 fps a key frame at 4 s has dts 100.
 * Sound is interleaved with the pictures, so tests that follow the video skip packets whose stream
 * id is not 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "fixtures/AviFixtures.h"
#include "container/AviDemuxer.h"
#include "fixtures/TestSupport.h"

namespace {

// Spells the flag as ffprobe prints it in its flags column, so that both listings can be compared
// as text.
std::string KeyFlag(bool key) {
    return key ? "K_" : "__";
}

TEST(AviDemuxer, ReadsStreamsAndPacketsAsFfprobeListsThem) {
    auto file = avitest::MakeAvi("0,2,4", 6);
    AviDemuxer avi;
    ASSERT_EQ(avi.Open(file.string()), kContainerOk);
    ASSERT_EQ(avi.Streams().size(), 2u);
    const AviStream& video = avi.Streams()[0];
    EXPECT_EQ(avi.VideoStream(), 0);
    EXPECT_EQ(video.type, MediaStreamType::kVideo);
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 120);
    EXPECT_EQ(video.time_base_num, 1);
    EXPECT_EQ(video.time_base_den, 25);
    EXPECT_EQ(avi.Streams()[1].type, MediaStreamType::kAudio);
    EXPECT_EQ(avi.DurationUs(), 6000000);

    std::ostringstream ours;
    MediaPacket p;
    while (avi.ReadPacket(p) == kContainerOk) {
        // Field order and separators have to match the csv lines of FfprobePackets: stream index,
        // dts, size, flags.
        ours << p.stream_id << ',' << p.dts << ',' << p.size << ',' << KeyFlag(p.key) << '\n';
    }
    // The loop ends on any result but kContainerOk; reading once more shows that it was the end of
    // the stream, and that the end is reported again on a repeated call.
    EXPECT_EQ(avi.ReadPacket(p), kContainerEndOfStream);
    EXPECT_EQ(ours.str(), avitest::FfprobePackets(file));
    // 50 frames of 1/25 s are 2 s.
    EXPECT_EQ(avi.ToMicroseconds(0, 50), 2000000);
}

TEST(AviDemuxer, SeekLandsOnTheNearerKeyFrame) {
    struct Case {
        std::string keys;
        int64_t target;    // frames at 25 fps
        int64_t expected;  // frame of the key frame landed on
    } cases[] = {
        {"0,8,11", 250, 275},                        // 10 s between 8 s and 11 s: 11 is nearer
        {"0,9,12", 250, 225},                        // between 9 s and 12 s: 9 is nearer
        {"0,9,11", 250, 225},                        // equal distance: the earlier one
        {"0,9,12", 0, 0},     {"0,9,12", 340, 300},  // after the last key frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " target " + std::to_string(c.target));
        AviDemuxer avi;
        ASSERT_EQ(avi.Open(avitest::MakeAvi(c.keys, 14).string()), kContainerOk);
        // Worked in frames: with keys at 0, 8 and 11 s, target 250 lies between 200 and 275, which
        // are 50 and 25 frames away, so the seek goes forward to 275.
        ASSERT_TRUE(avi.SeekToTime(c.target));
        EXPECT_EQ(avi.Reverse().from_time, c.expected);
        MediaPacket p;
        // Sound may come first after a seek, so the landing is judged by the first video packet.
        do {
            ASSERT_EQ(avi.ReadPacket(p), kContainerOk);
        } while (p.stream_id != 0);
        EXPECT_EQ(p.dts, c.expected);
        EXPECT_TRUE(p.key);
    }
}

TEST(AviDemuxer, NegativeSeekTargetLeavesThePositionAlone) {
    AviDemuxer avi;
    ASSERT_EQ(avi.Open(avitest::MakeAvi("0,2,4", 6).string()), kContainerOk);
    MediaPacket p;
    // Moves off the start of the file, so that a refused seek which still rewound would be
    // noticed: the next read has to go on with the sound packet at time 0.
    ASSERT_EQ(avi.ReadPacket(p), kContainerOk);
    EXPECT_FALSE(avi.SeekToTime(-1));
    ASSERT_EQ(avi.ReadPacket(p), kContainerOk);
    EXPECT_EQ(p.stream_id, 1);
    EXPECT_EQ(p.dts, 0);
}

// Reverse reading delivers whole groups of pictures, the last one first; the
// groups together hold every video frame exactly once.
TEST(AviDemuxer, ReverseReadingWalksGroupsOfPicturesBackwards) {
    AviDemuxer avi;
    ASSERT_EQ(avi.OpenReverse(avitest::MakeAvi("0,2,4", 6).string()), kContainerOk);
    std::vector<std::vector<int64_t>> groups;
    std::map<int, int> per_stream;
    MediaPacket p;
    while (avi.ReadPacketReverse(p) == kContainerOk) {
        ++per_stream[p.stream_id];
        if (p.stream_id != 0) continue;
        // A key frame opens a group, and the pictures after it are filed there until the next key
        // frame.
        if (p.key) groups.emplace_back();
        // Has to come before back(), which is undefined on an empty vector.
        ASSERT_FALSE(groups.empty()) << "window starts without its key frame";
        groups.back().push_back(p.dts);
    }
    ASSERT_EQ(groups.size(), 3u);
    std::vector<int64_t> starts{groups[0].front(), groups[1].front(), groups[2].front()};
    // Keys at 0, 2 and 4 s are frames 0, 50 and 100; the last group is delivered first.
    EXPECT_EQ(starts, (std::vector<int64_t>{100, 50, 0}));
    for (const auto& g : groups) {
        ASSERT_EQ(g.size(), 50u);
        // Within a group the frames still run forward, without gaps.
        for (size_t i = 1; i < g.size(); ++i) EXPECT_EQ(g[i], g[i - 1] + 1);
    }
    EXPECT_EQ(per_stream[0], 150);
    EXPECT_GT(per_stream[1], 0);
    EXPECT_EQ(avi.ReadPacketReverse(p), kContainerEndOfStream);
}

TEST(AviDemuxer, ReverseAfterSeekStartsWithTheGroupBeforeTheSeekPoint) {
    AviDemuxer avi;
    ASSERT_EQ(avi.Open(avitest::MakeAvi("0,2,4", 6).string()), kContainerOk);
    ASSERT_TRUE(avi.SeekToTime(110));  // lands on 100
    MediaPacket p;
    do {
        ASSERT_EQ(avi.ReadPacketReverse(p), kContainerOk);
    } while (p.stream_id != 0);
    // The group starting at the seek point, 100, is not delivered first; backward reading begins
    // with the one that ends just before it.
    EXPECT_EQ(p.dts, 50);
    EXPECT_TRUE(p.key);
}

TEST(AviDemuxer, ProbeReportsPictureFrameRateAndDuration) {
    MediaInfo info;
    ASSERT_EQ(ProbeAviInfo(avitest::MakeAvi("0,2,4", 6).string(), info), kContainerOk);
    EXPECT_EQ(info.duration_us, 6000000);
    ASSERT_EQ(info.video.size(), 1u);
    EXPECT_EQ(info.video[0].width, 160);
    EXPECT_EQ(info.video[0].height, 120);
    EXPECT_EQ(info.video[0].frame_rate, 25);
    EXPECT_EQ(info.audio_bit_rates.size(), 1u);
}

TEST(AviDemuxer, RejectsFilesThatAreNotAvi) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "bad.avi", "RIFF\x10\0\0\0WAVEjunkjunk");
    testsupport::WriteFile(dir / "empty.avi", "");
    // The last name is never written, which covers a file that does not exist.
    for (const char* name : {"bad.avi", "empty.avi", "missing.avi"}) {
        SCOPED_TRACE(name);
        AviDemuxer avi;
        EXPECT_LT(avi.Open((dir / name).string()), 0);
        // Uses the demuxer whose Open failed: reading from it has to give an error as well.
        MediaPacket p;
        EXPECT_LT(avi.ReadPacket(p), 0);
        MediaInfo info;
        EXPECT_LT(ProbeAviInfo((dir / name).string(), info), 0);
    }
}

}  // namespace

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// An AVI of three video chunks and a "dats" stream of two records, written
// through the AVI muxer (the command line cannot make data streams).
void WriteAviWithRecords(const std::string& path, const std::vector<std::string>& records) {
    AVFormatContext* fmt = nullptr;
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_GE(avformat_alloc_output_context2(&fmt, nullptr, "avi", path.c_str()), 0);
    AVStream* v = avformat_new_stream(fmt, nullptr);
    v->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codecpar->codec_id = AV_CODEC_ID_H264;
    v->codecpar->width = 16;
    v->codecpar->height = 16;
    v->time_base = {1, 25};
    // Created second, so its index is 1, the stream id that the packets below and the test use.
    AVStream* d = avformat_new_stream(fmt, nullptr);
    d->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    d->time_base = {1, 1000};
    ASSERT_GE(avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(fmt, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    uint8_t frame[6] = {0, 0, 0, 1, 0x09, 0xF0};  // access unit delimiters
    for (int i = 0; i < 3; ++i) {
        pkt->data = frame;
        pkt->size = sizeof frame;
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = i;
        pkt->flags = i == 0 ? AV_PKT_FLAG_KEY : 0;
        av_write_frame(fmt, pkt);
        // One record at most follows each frame, so a fourth record would be left out.
        if (i < static_cast<int>(records.size())) {
            pkt->data = (uint8_t*)records[i].data();
            pkt->size = static_cast<int>(records[i].size());
            pkt->stream_index = 1;
            // 40 ticks of 1/1000 s equal one frame of 1/25 s, which gives record i the time of
            // frame i.
            pkt->pts = pkt->dts = i * 40;
            av_write_frame(fmt, pkt);
        }
    }
    // The trailer is written through fmt->pb, so it has to come before the file is closed.
    av_write_trailer(fmt);
    avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    // The packet borrowed its bytes from the array and the strings; the pointer is dropped before
    // the packet is freed.
    pkt->data = nullptr;
    av_packet_free(&pkt);
}

TEST(AviDemuxer, DeliversDataStreamRecords) {
    testsupport::TempDir dir;
    // The lengths are explicit because each record holds a zero byte that would end a C string.
    // They add up as marker, two length bytes, name and one more byte: 1 + 2 + 3 + 1 = 7 and 1 + 2
    // + 7 + 1 = 11.
    std::vector<std::string> records{std::string("\x02\x00\x03GPS\x08", 7),
                                     std::string("\x02\x00\x07GSensor\x08", 11)};
    WriteAviWithRecords((dir / "rec.avi").string(), records);
    AviDemuxer avi;
    ASSERT_EQ(avi.Open((dir / "rec.avi").string()), kContainerOk);
    ASSERT_EQ(avi.Streams().size(), 2u);
    EXPECT_EQ(avi.Streams()[1].type, MediaStreamType::kData);
    std::vector<std::string> got;
    MediaPacket p;
    while (avi.ReadPacket(p) == kContainerOk) {
        // Copies the bytes, so the comparison does not depend on the packet after the next read.
        if (p.stream_id == 1) got.emplace_back(reinterpret_cast<const char*>(p.data), p.size);
    }
    EXPECT_EQ(got, records);
}

}  // namespace
