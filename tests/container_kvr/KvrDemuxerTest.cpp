#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "container/FileCodec.h"
#include "container/KvrDemuxer.h"
#include "container_kvr/KvrBuilder.h"
#include "fixtures/TestSupport.h"

namespace {

using testsupport::TempDir;

constexpr uint8_t kKey = 0x10;
constexpr uint8_t kInter = 0x20;
constexpr uint32_t kSecond = 1000000;

struct Opened {
    TempDir dir;
    KvrDemuxer demuxer;
};

std::unique_ptr<Opened> OpenBytes(const KvrBuilder& b,
                                  const std::string& name = "20150314081502_0001.kvr") {
    auto o = std::make_unique<Opened>();
    testsupport::WriteFile(o->dir / name, b.Bytes());
    EXPECT_TRUE(o->demuxer.Open((o->dir / name).string()));
    return o;
}

// A packet with a copy of its payload (the demuxer reuses one buffer).
struct Read : KvrPacket {
    std::string payload;
};

std::vector<Read> ReadAll(KvrDemuxer& d, bool reverse = false) {
    std::vector<Read> packets;
    KvrPacket p;
    while ((reverse ? d.ReadPacketReverse(&p) : d.ReadPacket(&p)) == kContainerOk) {
        Read r{p, std::string(reinterpret_cast<const char*>(p.data), p.size)};
        packets.push_back(r);
    }
    return packets;
}

TEST(KvrHeader, DeclaresStreamsInBothForms) {
    struct Case {
        const char* what;
        KvrBuilder builder;
        KvrHeaderForm form;
        std::vector<int32_t> types;  // by id 0, 1, ...
    };
    const Case cases[] = {
        {"zero byte", KvrBuilder(0), KvrHeaderForm::kOneByte, {0, 0, 0, 0, 1, 1, 1, 1, 2}},
        {"2 video 1 audio 1 data", KvrBuilder(0x45), KvrHeaderForm::kOneByte, {0, 0, 1, 2}},
        {"three bytes", KvrBuilder(3, 2, 1), KvrHeaderForm::kThreeByte, {0, 0, 0, 1, 1, 2}},
        {"capped at 48", KvrBuilder(40, 10, 5), KvrHeaderForm::kThreeByte,
         [] {
             std::vector<int32_t> t(40, 0);
             t.insert(t.end(), 8, 1);
             return t;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = OpenBytes(c.builder);
        ASSERT_EQ(o->demuxer.ReadHeader(c.form), kContainerOk);
        const auto& streams = o->demuxer.Streams();
        ASSERT_EQ(streams.size(), c.types.size());
        for (size_t i = 0; i < streams.size(); ++i) {
            EXPECT_EQ(streams[i].id, static_cast<int32_t>(i));
            EXPECT_EQ(streams[i].type, c.types[i]);
            EXPECT_EQ(streams[i].time_base_den, 1000000);
        }
    }
}

TEST(KvrHeader, FormFollowsTheBaseNameLength) {
    EXPECT_EQ(KvrHeaderFormFor("/x/" + std::string(53, 'a') + ".kvr", kPlaybackThreeByteName),
              KvrHeaderForm::kThreeByte);  // the extension counts
    EXPECT_EQ(KvrHeaderFormFor(std::string(60, 'b') + "/abc.kvr", kPlaybackThreeByteName),
              KvrHeaderForm::kOneByte);
    EXPECT_EQ(KvrHeaderFormFor(std::string(100, 'a'), kPreScanThreeByteName),
              KvrHeaderForm::kOneByte);
    KvrBuilder tiny(0x45);
    auto o = OpenBytes(KvrBuilder(0));
    testsupport::WriteFile(o->dir / "short.kvr", "KVR\x01");
    KvrDemuxer d;
    ASSERT_TRUE(d.Open((o->dir / "short.kvr").string()));
    EXPECT_EQ(d.ReadHeader(KvrHeaderForm::kOneByte), kContainerInvalidData);
}

TEST(KvrReadPacket, FlagsStreamsAndSkippedTags) {
    KvrBuilder b(0x45, 7);  // video 0-1, audio 2, data 3; seven filler bytes before the first tag
    b.Tag(18, 0, 0, KvrBuilder::Metadata({{"duration", 5000}}, {}));
    b.Video(0, 0, kKey, "K0");
    b.Video(100, 1, 0x17,
            std::string("\x01\x00\x00\x00"
                        "AVC",
                        7));         // FLV-style AVC: 4 header bytes dropped
    b.Video(200, 0, 0x50, "info");   // information frame: skipped
    b.Tag(0x33, 300, 0, "unknown");  // unknown type: skipped
    b.Tag(9, 400, 0, "");            // empty: skipped
    b.Video(500, 0, kInter, "");     // flags only: skipped
    b.Audio(600, 2, 0x1F, "pcm");    // format 1, 44 kHz, 16-bit, stereo
    b.Data(700, 3, "rec");
    b.Video(800, 9, kInter, "new");  // an id the header did not declare
    b.Audio(900, 12, 0x52, "voice");
    auto o = OpenBytes(b);
    ASSERT_EQ(o->demuxer.ReadHeader(KvrHeaderForm::kOneByte), kContainerOk);
    auto packets = ReadAll(o->demuxer);

    using Row = std::tuple<int, int64_t, std::string, bool>;
    std::vector<Row> rows;
    for (const auto& p : packets) rows.emplace_back(p.stream_id, p.pts, p.payload, p.key);
    const std::vector<Row> expected = {{0, 0, "K0", true},     {1, 100, "AVC", true},
                                       {2, 600, "pcm", true},  {3, 700, "rec", true},
                                       {9, 800, "new", false}, {12, 900, "voice", true}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(o->demuxer.File().duration_us, 5000000);

    const KvrStream* audio = o->demuxer.FindStream(2);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->sample_rate, 44100);
    EXPECT_EQ(audio->bits_per_sample, 16);
    EXPECT_EQ(audio->codec, kFileCodecAdpcmSwf);
    EXPECT_EQ(o->demuxer.FindStream(1)->codec, kFileCodecH264);
    const KvrStream* created = o->demuxer.FindStream(9);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->type, kKvrVideo);
    const KvrStream* voice = o->demuxer.FindStream(12);
    EXPECT_EQ(voice->type, kKvrAudio);
    EXPECT_EQ(voice->sample_rate, 8000);  // format 5 sets 8 kHz only
    EXPECT_EQ(voice->codec, 0);
    EXPECT_EQ(o->demuxer.VideoCount(), 3);
    EXPECT_EQ(o->demuxer.AudioCount(), 2);
    // Packet positions point at the payload.
    EXPECT_EQ(b.Bytes().substr(packets[0].pos, 2), "K0");
}

TEST(KvrReadPacket, ResynchronisesOverGarbageAndWrongSizes) {
    KvrBuilder b(0x45);
    b.Video(0, 0, kKey, "a");
    b.Raw(std::string("\x00\x00\x01\xFF\x07 junk \x00\x00\x01", 13));  // a marker with a bad type
    b.Video(1000, 0, kInter, "b", 12345);                              // wrong previous tag size
    b.Raw("xyz");
    b.Video(2000, 0, kInter, "c");
    b.Raw(std::string("\x00\x00\x01", 3));  // a cut marker at the end
    auto o = OpenBytes(b);
    ASSERT_EQ(o->demuxer.ReadHeader(KvrHeaderForm::kOneByte), kContainerOk);
    auto packets = ReadAll(o->demuxer);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].pts, 2000);
    KvrPacket p;
    EXPECT_EQ(o->demuxer.ReadPacket(&p), kContainerEndOfStream);
}

// Ten seconds at four pictures a second on stream 0, key frames every two
// seconds, audio between; pictures are large so that the seek estimate lands
// inside the file.
struct SeekFile {
    KvrBuilder b{0x45};
    std::map<int64_t, int64_t> key_units;  // second -> unit of its key frame

    explicit SeekFile(uint8_t key_flags = kKey, int first_key_second = 0) {
        b.Tag(18, 0, 0, KvrBuilder::Metadata({{"duration", 10000}}, {}));
        const std::string picture(100000, 'p');
        for (int i = 0; i < 40; ++i) {
            uint32_t t = static_cast<uint32_t>(i) * kSecond / 4;
            bool key = i % 8 == 0 && i / 4 >= first_key_second;
            int64_t unit = b.Video(t, 0, key ? key_flags : kInter, picture);
            if (key) key_units[i / 4] = unit;
            b.Audio(t + 1000, 2, 0x52, "a");
        }
    }
};

TEST(KvrSeek, LandsOnTheKeyFrameAtOrBeforeTheTarget) {
    SeekFile f;
    const int64_t duration = 10 * kSecond;
    struct Case {
        const char* what;
        int64_t target_s;
        int64_t size_hint;  // steers the estimate: forward or backward walk
        int64_t key_second;
    };
    const Case cases[] = {
        {"forward walk", 7, 0, 6},
        {"forward onto a key second", 4, 0, 4},
        {"forward walk without a key frame goes back", 5, 0, 4},
        {"backward walk", 3, 11000000, 2},  // the estimate lands on second 7
        {"backward onto the target's group", 7, 5000000, 6},
        {"last second", 9, 0, 8},
        {"first second, behind the metadata tag", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = OpenBytes(f.b);
        ASSERT_EQ(o->demuxer.ReadHeader(KvrHeaderForm::kOneByte), kContainerOk);
        ASSERT_TRUE(o->demuxer.SeekToTime(c.target_s * kSecond + 300000, c.size_hint, duration));
        EXPECT_EQ(o->demuxer.Position(), f.key_units.at(c.key_second));
        KvrPacket p;
        ASSERT_EQ(o->demuxer.ReadPacket(&p), kContainerOk);
        EXPECT_EQ(p.pts, c.key_second * kSecond);
    }
}

TEST(KvrSeek, StartBeyondEndAndNotFound) {
    SeekFile f;
    auto o = OpenBytes(f.b);
    ASSERT_EQ(o->demuxer.ReadHeader(KvrHeaderForm::kOneByte), kContainerOk);
    KvrPacket p;
    // Beyond the last tag: found at the end, and the next read ends the stream.
    EXPECT_TRUE(o->demuxer.SeekToTime(50 * kSecond, 0, 10 * kSecond));
    EXPECT_EQ(o->demuxer.ReadPacket(&p), kContainerEndOfStream);
    // Zero restarts at the first tag.
    EXPECT_TRUE(o->demuxer.SeekToTime(0, 0, 10 * kSecond));
    ASSERT_EQ(o->demuxer.ReadPacket(&p), kContainerOk);
    EXPECT_EQ(p.pts, 0);
    const int64_t here = o->demuxer.Position();
    EXPECT_FALSE(o->demuxer.SeekToTime(-1, 0, 10 * kSecond));
    EXPECT_EQ(o->demuxer.Position(), here);
}

TEST(KvrSeek, OnlyFlagsExactlyKeyFrameCountAndFailuresKeepThePosition) {
    // Key frames written as 0x17 are ordinary pictures for seeking.
    SeekFile avc(0x17);
    auto o = OpenBytes(avc.b);
    ASSERT_EQ(o->demuxer.ReadHeader(KvrHeaderForm::kOneByte), kContainerOk);
    const int64_t start = o->demuxer.Position();
    EXPECT_FALSE(o->demuxer.SeekToTime(5 * kSecond, 0, 10 * kSecond));
    EXPECT_EQ(o->demuxer.Position(), start);

    // The walk back reaches the first unit without a key frame at or before 3 s.
    SeekFile late(kKey, 4);
    auto l = OpenBytes(late.b);
    ASSERT_EQ(l->demuxer.ReadHeader(KvrHeaderForm::kOneByte), kContainerOk);
    const int64_t before = l->demuxer.Position();
    EXPECT_FALSE(l->demuxer.SeekToTime(3 * kSecond, 20000000, 10 * kSecond));
    EXPECT_EQ(l->demuxer.Position(), before);
}

TEST(KvrSeek, BackwardWalkIgnoresATagWhosePreviousSizeIsWrong) {
    // The unit after the audio tag that follows the key frame of second 2
    // claims the size of both tags: the key frame is stepped over and the walk
    // goes on to second 0.
    KvrBuilder b(0x45);
    const std::string picture(100000, 'p');
    int64_t key0 = b.Video(0, 0, kKey, picture);
    b.Video(kSecond, 0, kInter, picture);
    b.Video(2 * kSecond, 0, kKey, picture);
    uint32_t key_size = b.LastTagSize();
    b.Audio(2 * kSecond + 1, 2, 0x52, "a");
    uint32_t both = b.LastTagSize() + 4 + key_size;
    b.Video(3 * kSecond, 0, kInter, picture, both);
    for (int i = 4; i < 40; ++i) b.Video(i * kSecond, 0, kInter, picture);
    auto o = OpenBytes(b);
    ASSERT_EQ(o->demuxer.ReadHeader(KvrHeaderForm::kOneByte), kContainerOk);
    ASSERT_TRUE(o->demuxer.SeekToTime(3 * kSecond, 40000000, 40 * kSecond));
    EXPECT_EQ(o->demuxer.Position(), key0);
}

// Five seconds at five pictures a second on each video stream, a group of
// pictures per second (stream 1's groups start 0.4 s later, after a first
// short group), audio and a data stream between.
constexpr uint32_t kFrame = 200000;

bool IsReverseKey(int stream, int i) {
    return stream == 1 ? (i == 0 || (i + 3) % 5 == 0) : i % 5 == 0;
}

KvrBuilder ReverseFile(int video_streams, bool with_duration, int declared = 0) {
    KvrBuilder b(static_cast<uint8_t>((declared ? declared : video_streams) << 5 | 1 << 2 | 1));
    if (with_duration) b.Tag(18, 0, 0, KvrBuilder::Metadata({{"duration", 5000}}, {}));
    const auto audio = static_cast<uint32_t>(declared ? declared : video_streams);
    for (int i = 0; i < 25; ++i) {
        const uint32_t t = static_cast<uint32_t>(i) * kFrame;
        for (int s = 0; s < video_streams; ++s)
            b.Video(t + s, static_cast<uint32_t>(s), IsReverseKey(s, i) ? kKey : kInter, "v");
        b.Audio(t + 50, audio, 0x52, "a");
        if (i % 5 == 2) b.Data(t + 60, audio + 1, "d");
    }
    return b;
}

TEST(KvrReverse, WholeGroupsLatestFirstEveryPictureOnce) {
    // Four, two and one video streams; two streams under a header declaring four.
    for (auto [video_streams, declared] : {std::pair{4, 0}, {2, 0}, {1, 0}, {2, 4}}) {
        SCOPED_TRACE(video_streams * 10 + declared);
        auto o = OpenBytes(ReverseFile(video_streams, true, declared));
        ASSERT_EQ(o->demuxer.OpenReverse(KvrHeaderForm::kOneByte), kContainerOk);
        auto packets = ReadAll(o->demuxer, true);

        std::map<int, std::vector<int64_t>> by_stream;
        for (const auto& p : packets) {
            if (p.stream_id < video_streams) by_stream[p.stream_id].push_back(p.pts);
        }
        for (int s = 0; s < video_streams; ++s) {
            SCOPED_TRACE(s);
            const auto& times = by_stream[s];
            ASSERT_EQ(times.size(), 25u);
            EXPECT_EQ(std::set<int64_t>(times.begin(), times.end()).size(), 25u);
            // Windows come latest first; each starts with a key frame and runs
            // forward over whole groups, ending where the later window began.
            int64_t later_start = INT64_MAX;
            for (size_t k = 0; k < times.size();) {
                const int first = static_cast<int>(times[k] / kFrame);
                EXPECT_TRUE(IsReverseKey(s, first)) << times[k];
                size_t e = k + 1;
                while (e < times.size() && times[e] > times[e - 1]) ++e;
                const int last = static_cast<int>(times[e - 1] / kFrame);
                EXPECT_EQ(static_cast<size_t>(last - first + 1), e - k);
                if (later_start != INT64_MAX) {
                    EXPECT_EQ(last + 1, later_start);
                }
                later_start = first;
                k = e;
            }
            EXPECT_EQ(later_start, 0);
        }
        // The first window holds the last groups only; data comes with the windows.
        EXPECT_GE(packets.front().pts, 16 * kFrame);
        const int data_id = (declared ? declared : video_streams) + 1;
        EXPECT_GT(std::count_if(packets.begin(), packets.end(),
                                [&](const Read& p) { return p.stream_id == data_id; }),
                  0);
    }
}

TEST(KvrReverse, DurationFromTheLastTagAndFilesWithoutTags) {
    auto o = OpenBytes(ReverseFile(2, false));
    ASSERT_EQ(o->demuxer.OpenReverse(KvrHeaderForm::kOneByte), kContainerOk);
    EXPECT_EQ(o->demuxer.File().duration_us, 24 * kFrame + 50);  // the last tag is audio

    KvrBuilder empty(0x45);
    empty.Raw(std::string(100000, '\0'));
    auto e = OpenBytes(empty);
    EXPECT_EQ(e->demuxer.OpenReverse(KvrHeaderForm::kOneByte), kContainerEndOfStream);
}

TEST(KvrReverse, StepWithoutKeyFrameFails) {
    KvrBuilder b(0x45);
    for (int i = 0; i < 5; ++i) b.Video(i * 1000, 0, kInter, "p");
    auto o = OpenBytes(b);
    ASSERT_EQ(o->demuxer.OpenReverse(KvrHeaderForm::kOneByte), kContainerOk);
    KvrPacket p;
    EXPECT_EQ(o->demuxer.ReadPacketReverse(&p), kContainerEndOfStream);
}

TEST(KvrProbe, ReportsStreamsAndTheChannelMask) {
    KvrBuilder b(0x45);  // two video, one audio, one data
    b.Tag(18, 0, 0,
          KvrBuilder::Metadata({{"duration", 61000}, {"start_time", 7}},
                               {{{"streamid", 2},
                                 {"width", 1280},
                                 {"height", 720},
                                 {"framerate", 25},
                                 {"videodatarate", 1000}},
                                {{"streamid", 5}, {"width", 640}, {"height", 480}},
                                {{"streamid", 6}, {"videodatarate", 32}}}));
    b.Video(0, 2, kKey, "x");
    auto o = OpenBytes(b);
    KvrInfo info;
    ASSERT_EQ(ProbeKvrInfo((o->dir / "20150314081502_0001.kvr").string(), &info), kContainerOk);
    EXPECT_EQ(info.duration_us, 61000000);
    EXPECT_EQ(info.start_time, 7);
    EXPECT_EQ(info.channel_mask, (1u << 2) | (1u << 5));
    ASSERT_EQ(info.video.size(), 2u);
    EXPECT_EQ(info.video[0].width, 1280);
    EXPECT_EQ(info.video[0].bit_rate, 1024000);
    EXPECT_EQ(info.video[1].height, 480);
    ASSERT_EQ(info.audio.size(), 1u);
    EXPECT_EQ(info.audio[0].bit_rate, 32768);

    // A zero count byte declares nothing for the probe; a missing file is an error.
    auto z = OpenBytes(KvrBuilder(0));
    ASSERT_EQ(ProbeKvrInfo((z->dir / "20150314081502_0001.kvr").string(), &info), kContainerOk);
    EXPECT_EQ(info.channel_mask, 0u);
    EXPECT_TRUE(info.video.empty());
    EXPECT_EQ(ProbeKvrInfo((z->dir / "missing.kvr").string(), &info), kContainerReadError);
}

}  // namespace
