/*
 * Tests FlvDemuxer and ProbeFlvInfo on FLV files made by ffmpeg and on edited copies of them.
 * Source parses such a file into its header and tags, a test changes those, and Written joins them
 * again and stores them in a temporary folder for the demuxer to open. Stream ids are fixed by
 * kind: 0 for video, 1 for sound, 2 for data. Times are in milliseconds, so pictures at 25 fps are
 * 40 apart. Much of what the demuxer knows about its streams arrives with the tags, so several
 * tests read packets before they look at stream fields.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fixtures/FlvFixtures.h"
#include "container/AmfRecord.h"
#include "container/FileCodec.h"
#include "container/FlvDemuxer.h"
#include "fixtures/TestSupport.h"

namespace {

using flvtest::File;
using flvtest::Tag;

// A parsed copy that the caller may change freely; the generated file itself is not touched.
File Source(const std::string& keys = "0,2,4", int seconds = 6) {
    return flvtest::Parse(testsupport::ReadFile(flvtest::MakeFlv(keys, seconds)));
}

// A test file on disk, made from parsed tags or from raw bytes. Keep the object alive while its
// path is in use, because it owns the folder.
struct Written {
    // Declared before path, since members are initialised in this order and path is built from
    // dir.
    testsupport::TempDir dir;
    std::string path;
    explicit Written(const File& file) : path((dir / "ch1.flv").string()) {
        testsupport::WriteFile(path, flvtest::Join(file));
    }
    explicit Written(const std::string& bytes) : path((dir / "ch1.flv").string()) {
        testsupport::WriteFile(path, bytes);
    }
};

// Reads to the first result that is not kContainerOk. The returned packets are plain copies that
// hold just a data pointer, so a test that needs the bytes passes payloads, where entry i holds
// the content of packet i as it was when read.
std::vector<MediaPacket> ReadAll(FlvDemuxer& flv, std::vector<std::string>* payloads = nullptr) {
    std::vector<MediaPacket> out;
    MediaPacket p;
    while (flv.ReadPacket(p) == kContainerOk) {
        out.push_back(p);
        if (payloads) payloads->emplace_back(reinterpret_cast<const char*>(p.data), p.size);
    }
    return out;
}

TEST(FlvDemuxer, HeaderFlagsCreateTheStreams) {
    // Bit 0 of the flags byte announces video and bit 2 sound. With neither bit set, both streams
    // are created.
    struct Case {
        uint8_t flags;
        std::vector<int> ids;
    } cases[] = {{0, {0, 1}}, {1, {0}}, {4, {1}}, {5, {0, 1}}};
    File file = Source();
    // Without tags, the streams can come from nowhere but the header.
    file.tags.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        // The flags follow the three signature letters and the version byte.
        file.header[4] = static_cast<char>(c.flags);
        Written w(file);
        FlvDemuxer flv;
        ASSERT_EQ(flv.Open(w.path), kContainerOk);
        std::vector<int> ids;
        for (const FlvStream& s : flv.Streams()) ids.push_back(s.id);
        EXPECT_EQ(ids, c.ids);
        for (const FlvStream& s : flv.Streams()) {
            EXPECT_EQ(s.type, s.id == 0 ? MediaStreamType::kVideo : MediaStreamType::kAudio);
        }
    }
}

TEST(FlvDemuxer, MetadataAndSequenceHeaderSetTheStreams) {
    Written w(Source());
    FlvDemuxer flv;
    ASSERT_EQ(flv.Open(w.path), kContainerOk);
    // The metadata and the sequence header are tags too, so the fields checked below are looked at
    // after the whole file has been read.
    auto packets = ReadAll(flv);
    EXPECT_GE(flv.DurationUs(), 6000000);  // the longer of sound and video
    EXPECT_LT(flv.DurationUs(), 6500000);
    const FlvStream* video = flv.Stream(0);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 160);
    EXPECT_EQ(video->height, 120);
    EXPECT_EQ(video->frame_rate, 25);
    EXPECT_EQ(video->codec, kFileCodecH264);
    // Seven bytes are the fixed part of an AVC decoder configuration record.
    ASSERT_GE(video->extra_data.size(), 7u);
    EXPECT_EQ(video->extra_data[0], 1);  // AVC decoder configuration record
    const FlvStream* audio = flv.Stream(1);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codec, kFileCodecAdpcmSwf);
    EXPECT_EQ(audio->sample_rate, 11025);
    EXPECT_EQ(audio->channels, 1);
    int video_packets = 0;
    for (const MediaPacket& p : packets) video_packets += p.stream_id == 0;
    // 6 s at 25 fps are 150 pictures, so one packet more would mean that a configuration tag got
    // through.
    EXPECT_EQ(video_packets, 150);  // the sequence header is not delivered
}

// Cuts a single key and number pair out of a full record. With an empty name, 8 bytes come first:
// string marker, two length bytes, array marker and a four-byte count. The pair itself is a
// two-byte key length, the key, a type byte and an 8-byte double, so "width" takes 2 + 5 + 9 = 16
// bytes.
std::string Number(const std::string& key, double value) {
    return flvtest::Record("", key, value).substr(8, 2 + key.size() + 9);
}

TEST(FlvDemuxer, MetadataValuesAndUnits) {
    File file = Source();
    // The edit below replaces the first tag, so that has to be the script data tag.
    ASSERT_EQ(file.tags[0].type, 18);
    // The prefix is 18 bytes: 3 for the string marker and length, 10 for the name, 1 for the array
    // marker and 4 for the count, which is 6 for the six pairs that follow. The bytes 00 00 09 end
    // the array. Explicit lengths keep the zero bytes.
    file.tags[0].data = std::string("\x02\x00\x0AonMetaData\x08\x00\x00\x00\x06", 18) +
                        Number("duration", 60) + Number("width", 352) + Number("height", 288) +
                        Number("audiosamplerate", 22000) + Number("videodatarate", 512) +
                        Number("framerate", 15) + std::string("\x00\x00\x09", 3);
    Written w(file);
    FlvDemuxer flv;
    ASSERT_EQ(flv.Open(w.path), kContainerOk);
    MediaPacket p;
    // The metadata tag comes first, so one read is enough to have it applied.
    ASSERT_EQ(flv.ReadPacket(p), kContainerOk);
    EXPECT_EQ(flv.DurationUs(), 60000000);
    EXPECT_EQ(flv.Stream(0)->width, 352);
    EXPECT_EQ(flv.Stream(0)->height, 288);
    // The data rate is given in units of 1024 bits: 512 * 1024 = 524288.
    EXPECT_EQ(flv.Stream(0)->bit_rate, 524288);
    EXPECT_EQ(flv.Stream(0)->frame_rate, 15);
    // 22000 is turned into the standard rate 22050.
    EXPECT_EQ(flv.Stream(1)->sample_rate, 22050);  // the sound flags do not override it
}

// Keys count only at the top level of the metadata value.
TEST(FlvDemuxer, MetadataKeysNestedDeeperSetNothing) {
    File file = Source();
    ASSERT_EQ(file.tags[0].type, 18);
    // The outer array has one key, "inner", whose value is an array holding duration. Dropping 4
    // bytes from the record removes its one-letter name and leaves the array value.
    std::string nested = std::string("\x02\x00\x0AonMetaData\x08\x00\x00\x00\x01", 18) +
                         std::string("\x00\x05inner", 7) +
                         flvtest::Record("x", "duration", 99).substr(4);  // ECMA array inside
    nested += std::string("\x00\x00\x09", 3);
    file.tags[0].data = nested;
    Written w(file);
    FlvDemuxer flv;
    ASSERT_EQ(flv.Open(w.path), kContainerOk);
    MediaPacket p;
    ASSERT_EQ(flv.ReadPacket(p), kContainerOk);
    // Neither 99 s nor any other length may be taken over from the inner array.
    EXPECT_EQ(flv.DurationUs(), 0);
    EXPECT_EQ(flv.Stream(0)->width, 0);
}

TEST(FlvDemuxer, DataTagsAreStreamTwoAndScriptTagsAreNotDelivered) {
    File file = Source();
    std::string gps = flvtest::Record("GPS", "lat", 22.5);
    // Data records travel in tags of type 16, behind one leading byte whose high four bits are the
    // frame type.
    flvtest::Insert(file, {16, 1000, std::string(1, '\0') + gps});
    flvtest::Insert(file, {18, 1500, gps});                           // script data
    // Same record as the one at 1000, so its absence from the result can be due to nothing but the
    // frame type: 0x50 >> 4 is 5.
    flvtest::Insert(file, {16, 2000, std::string(1, '\x50') + gps});  // frame type 5
    flvtest::Insert(file, {16, 2500, std::string(1, '\0') + flvtest::Record("GSensor", "x", 1)});
    Written w(file);
    FlvDemuxer flv;
    ASSERT_EQ(flv.Open(w.path), kContainerOk);
    std::vector<std::string> payloads;
    auto packets = ReadAll(flv, &payloads);
    std::vector<std::pair<int64_t, TimedRecordType>> records;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].stream_id != FlvDemuxer::kDataId) continue;
        EXPECT_TRUE(packets[i].key);
        auto* bytes = reinterpret_cast<const uint8_t*>(payloads[i].data());
        // The payload is recognised as delivered, which shows that a timed record can be found in
        // it without further unpacking by the caller.
        records.push_back({packets[i].dts, RecognizeTimedRecord(bytes, payloads[i].size())});
    }
    // The tags at 1500 and 2000 are missing: one is script data, the other has frame type 5.
    std::vector<std::pair<int64_t, TimedRecordType>> expected{{1000, TimedRecordType::Gps},
                                                              {2500, TimedRecordType::GSensor}};
    EXPECT_EQ(records, expected);
    ASSERT_TRUE(flv.Stream(2));
    EXPECT_EQ(flv.Stream(2)->type, MediaStreamType::kData);
}

// The delivered video is an Annex B stream that decodes to the same pictures
// as the FLV file itself.
TEST(FlvDemuxer, VideoDecodesAsAnnexBWithParameterSetsBeforeKeyFrames) {
    auto source = flvtest::MakeFlv("0,2,4", 6);
    FlvDemuxer flv;
    ASSERT_EQ(flv.Open(source.string()), kContainerOk);
    std::vector<std::string> payloads;
    auto packets = ReadAll(flv, &payloads);
    std::string stream;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].stream_id != 0) continue;
        const std::string& p = payloads[i];
        // Annex B puts a start code before each unit, where FLV stores a length.
        ASSERT_EQ(p.substr(0, 4), std::string("\0\0\0\1", 4));
        if (packets[i].key) {
            // The low five bits of the byte after the start code are the H.264 unit type, and 7 is
            // a sequence parameter set. A decoder starting at this key frame needs it first.
            EXPECT_EQ(p[4] & 0x1F, 7) << "key frame without SPS first";
        }
        // Joined in delivery order, the payloads form a raw H.264 file that ffmpeg can decode by
        // itself.
        stream += p;
    }
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "video.h264", stream);
    std::string ours, theirs;
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -v error -i '" + (dir / "video.h264").string() +
                                          "' -f framemd5 - | grep -v '^#'",
                                      &ours),
              0);
    // -an leaves the sound out, so both listings hold one line per picture. grep removes the
    // header lines, which start with #.
    ASSERT_EQ(testsupport::RunCommand(
                  "ffmpeg -v error -i '" + source.string() + "' -an -f framemd5 - | grep -v '^#'",
                  &theirs),
              0);
    // Keeps what follows the last comma of each line, the checksum. The columns before it hold
    // times, which may differ between a raw stream and an FLV file even when the pictures are the
    // same.
    auto md5s = [](const std::string& lines) {
        std::vector<std::string> out;
        size_t at = 0;
        while ((at = lines.find('\n', at)) != std::string::npos) {
            size_t start = lines.rfind(',', at);
            out.push_back(lines.substr(start + 1, at - start - 1));
            ++at;
        }
        return out;
    };
    // Checks the count as well, since two empty lists would also be equal.
    EXPECT_EQ(md5s(ours).size(), 150u);
    EXPECT_EQ(md5s(ours), md5s(theirs));
}

TEST(FlvDemuxer, SeekLandsOnTheNearestBracketingKeyFrame) {
    constexpr int64_t kEnd = 13999;  // park on the last tags: the seek walks backward
    // The start position matters because the file is searched from there. With keys at 9000 and
    // 11000 and target 10000, both are 1000 away: walking forward gives 11000, walking backward
    // from the end gives 9000. Unequal distances give the nearer one from either side, as with
    // 8000 and 11000, where 11000 wins.
    struct Case {
        std::string keys;
        int64_t target;
        int64_t park;  // read up to this time before seeking; -1 seek from the start
        int64_t expected;
    } cases[] = {
        {"0,8,11", 10000, -1, 11000},   {"0,9,12", 10000, -1, 9000},
        {"0,8,11", 10000, kEnd, 11000}, {"0,9,12", 10000, kEnd, 9000},
        {"0,9,11", 10000, -1, 11000},   // equal distance walking forward: the later
        {"0,9,11", 10000, kEnd, 9000},  // walking backward: the earlier
        {"0,9,12", 0, kEnd, 0},         {"0,9,12", 13500, -1, 12000},  // after the last key frame
        {"0,9,12", 60000, kEnd, 12000},                                // after the end of the file
        {"0,9,12", 9800, 9500, 9000},   // the nearer key frame is behind the position
        {"0,9,12", 9200, 10000, 9000},  // ... and ahead of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " -> " + std::to_string(c.target) + " from " +
                     std::to_string(c.park));
        FlvDemuxer flv;
        ASSERT_EQ(flv.Open(flvtest::MakeFlv(c.keys, 14).string()), kContainerOk);
        MediaPacket p;
        if (c.park >= 0) {
            // Jumps close to the parking time first, then reads on to reach it. For park 9500 the
            // seek to 9000 lands on that key frame and the loop reads up to 9500. It also stops at
            // the end of the file, which is how kEnd can park behind the last picture.
            ASSERT_TRUE(flv.SeekToTime(c.park - 500));
            while (flv.ReadPacket(p) == kContainerOk && p.dts < c.park) {
            }
        }
        ASSERT_TRUE(flv.SeekToTime(c.target));
        // Backward reading after a seek starts from this time, so it has to agree with the key
        // frame landed on.
        EXPECT_EQ(flv.Reverse().from_time, c.expected);
        do {
            ASSERT_EQ(flv.ReadPacket(p), kContainerOk);
        } while (p.stream_id != 0);
        EXPECT_EQ(p.dts, c.expected);
        EXPECT_TRUE(p.key);
    }
}

TEST(FlvDemuxer, FailedSeekLeavesThePositionAlone) {
    File file = Source();
    for (Tag& t : file.tags) {
        // The high four bits of the first byte are the frame type, 1 for a key frame. 0x27 keeps
        // codec 7, H.264, and turns the type into 2, an ordinary picture.
        if (t.type == 9 && (t.data[0] >> 4) == 1) t.data[0] = 0x27;  // no key frames left
    }
    Written w(file);
    FlvDemuxer flv;
    ASSERT_EQ(flv.Open(w.path), kContainerOk);
    MediaPacket p;
    ASSERT_EQ(flv.ReadPacket(p), kContainerOk);
    // Taken after one read, so that a seek falling back to the start of the file would change it.
    int64_t at = flv.Position();
    // The target lies inside the file, but there is no key frame to land on; the negative target
    // below is refused too.
    EXPECT_FALSE(flv.SeekToTime(3000));
    EXPECT_FALSE(flv.SeekToTime(-1));
    EXPECT_EQ(flv.Position(), at);
}

// Reverse reading: whole groups of pictures, the one that ends the file
// first; together they hold every video frame once.
void ExpectReverseGroups(const std::string& path, std::vector<int64_t> starts, size_t frames) {
    FlvDemuxer flv;
    ASSERT_EQ(flv.OpenReverse(path), kContainerOk);
    std::vector<std::vector<int64_t>> groups;
    std::map<int, int> per_stream;
    MediaPacket p;
    while (flv.ReadPacketReverse(p) == kContainerOk) {
        ++per_stream[p.stream_id];
        if (p.stream_id != 0) continue;
        if (p.key) groups.emplace_back();
        // Stops before back() is called on an empty vector.
        ASSERT_FALSE(groups.empty()) << "window starts without its key frame";
        groups.back().push_back(p.dts);
    }
    std::vector<int64_t> got;
    size_t total = 0;
    for (const auto& g : groups) {
        got.push_back(g.front());
        total += g.size();
        // Groups come backward, yet the pictures inside each run forward, 40 ms apart.
        for (size_t i = 1; i < g.size(); ++i) EXPECT_EQ(g[i], g[i - 1] + 40);
    }
    EXPECT_EQ(got, starts);
    EXPECT_EQ(total, frames);
    EXPECT_GT(per_stream[1], 0);
    // The end has to be reported again on a further call.
    EXPECT_EQ(flv.ReadPacketReverse(p), kContainerEndOfStream);
}

TEST(FlvDemuxer, ReverseReadingStartsWithTheLastGroupOfPictures) {
    ExpectReverseGroups(flvtest::MakeFlv("0,2,4", 6).string(), {4000, 2000, 0}, 150);
}

// A recording cut off inside its last tag has no trailing tag size to walk
// back from; the last complete video tag is found by reading forward.
TEST(FlvDemuxer, ReverseReadingOfACutOffFile) {
    std::string bytes = testsupport::ReadFile(flvtest::MakeFlv("0,2,4", 6));
    File file = flvtest::Parse(bytes);
    size_t last_video = file.tags.size() - 1;  // the last picture, not the end-of-sequence tag
    while (file.tags[last_video].type != 9 || file.tags[last_video].data[1] != 1) --last_video;
    // Makes the last picture the final tag, so that the cut below hits it and not a tag behind it.
    file.tags.resize(last_video + 1);
    std::string joined = flvtest::Join(file);
    // An FLV file ends with the four-byte size of its last tag, so removing 10 bytes takes that
    // size and 6 bytes of the picture.
    Written w(joined.substr(0, joined.size() - 10));  // last frame cut
    // One picture fewer than the full 150, with the group starts unchanged.
    ExpectReverseGroups(w.path, {4000, 2000, 0}, 149);
}

TEST(FlvDemuxer, ReverseAfterSeekStartsWithTheGroupBeforeTheSeekPoint) {
    FlvDemuxer flv;
    ASSERT_EQ(flv.Open(flvtest::MakeFlv("0,2,4", 6).string()), kContainerOk);
    // Lands on 4000, the last key frame, so the first group read backward is the one from 2000.
    ASSERT_TRUE(flv.SeekToTime(4100));
    MediaPacket p;
    do {
        ASSERT_EQ(flv.ReadPacketReverse(p), kContainerOk);
    } while (p.stream_id != 0);
    EXPECT_EQ(p.dts, 2000);
    EXPECT_TRUE(p.key);
}

TEST(FlvDemuxer, ProbeReadsTheMetadata) {
    MediaInfo info;
    ASSERT_EQ(ProbeFlvInfo(flvtest::MakeFlv("0,2,4", 6).string(), info), kContainerOk);
    // The upper bound leaves up to half a second for sound that runs longer than the 6 s of video.
    EXPECT_GE(info.duration_us, 6000000);
    EXPECT_LT(info.duration_us, 6500000);
    ASSERT_EQ(info.video.size(), 1u);
    EXPECT_EQ(info.video[0].width, 160);
    EXPECT_EQ(info.video[0].height, 120);
    EXPECT_EQ(info.video[0].frame_rate, 25);
    EXPECT_EQ(info.audio_bit_rates.size(), 1u);
    EXPECT_GT(info.bit_rate, 0);
}

TEST(FlvDemuxer, RejectsFilesThatAreNotFlv) {
    testsupport::TempDir dir;
    // The third signature letter is wrong here, and the next file ends right after the signature.
    testsupport::WriteFile(dir / "bad.flv", "FLX\x01\x05\0\0\0\x09");
    testsupport::WriteFile(dir / "short.flv", "FLV");
    for (const char* name : {"bad.flv", "short.flv", "missing.flv"}) {
        SCOPED_TRACE(name);
        FlvDemuxer flv;
        EXPECT_LT(flv.Open((dir / name).string()), 0);
        MediaPacket p;
        // A demuxer whose Open failed has to refuse reads as well.
        EXPECT_LT(flv.ReadPacket(p), 0);
        MediaInfo info;
        EXPECT_LT(ProbeFlvInfo((dir / name).string(), info), 0);
        // The same object is tried again, this time for backward reading, which has to reject the
        // file too.
        EXPECT_LT(flv.OpenReverse((dir / name).string()), 0);
    }
}

}  // namespace
