/*
 * Feeds hand-built AMF0 bytes to the metadata and timed-record parsers and compares the values
 * they store. A small builder writes the bytes; helpers wrap them either as an onMetaData tag,
 * with a file value followed by one value per stream, or as a named GPS or sensor record. Two
 * rules run through the tests: keys act only inside ECMA arrays, and malformed input gives a
 * negative result while values read earlier stay. A value of the wrong type under a known key is
 * skipped without failing.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "container/Amf0.h"
#include "container/AmfMetadata.h"
#include "container/AmfRecord.h"
#include "container/FileCodec.h"

namespace {

// Builds AMF0 bytes.
struct Amf {
    std::vector<uint8_t> b;
    // The comma operator lets each writer append and still return the builder, so calls can be
    // chained.
    Amf& U8(uint8_t v) { return b.push_back(v), *this; }
    // AMF0 is big-endian, so the high byte goes first.
    Amf& U16(uint16_t v) { return U8(v >> 8).U8(v & 0xFF); }
    Amf& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    Amf& Raw(const std::string& s) { return b.insert(b.end(), s.begin(), s.end()), *this; }
    // A key is a 16-bit length and the bytes, with no type marker: "GPS" becomes 00 03 47 50 53.
    Amf& Key(const std::string& k) { return U16(static_cast<uint16_t>(k.size())).Raw(k); }
    Amf& Num(double v) {
        U8(0);
        uint64_t bits = std::bit_cast<uint64_t>(v);
        // The marker 0 is followed by the eight bytes of the double, highest first, so 1.0 is
        // written as 3F F0 and six zero bytes.
        for (int i = 7; i >= 0; --i) U8(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }
    Amf& Bool(bool v) { return U8(1).U8(v ? 1 : 0); }
    Amf& Str(const std::string& s) { return U8(2).Key(s); }
    // The count is written as 0 whatever follows. The parser therefore has to rely on the end
    // marker and not on the count.
    Amf& Ecma() { return U8(8).U32(0); }
    Amf& Object() { return U8(3); }
    // A strict array holds bare values with no keys and no end marker, so its count alone says
    // where it stops.
    Amf& Strict(uint32_t n) { return U8(10).U32(n); }
    // An empty key followed by the byte 9 closes an ECMA array or an object.
    Amf& End() { return U16(0).U8(9); }
    Amf& Append(const Amf& other) {
        return b.insert(b.end(), other.b.begin(), other.b.end()), *this;
    }
};

struct Parsed {
    KvrFileValues file;
    std::vector<KvrStream> streams;
    int result = 0;
};

// By default two fresh streams are passed in; a caller giving {} parses with none. The parser
// fills existing streams, so their starting values matter to the result.
Parsed ParseMeta(const Amf& amf, std::vector<KvrStream> streams = std::vector<KvrStream>(2)) {
    Parsed p;
    p.streams = std::move(streams);
    p.result = ParseMetadataTag(amf.b.data(), amf.b.size(), p.file, p.streams);
    return p;
}

// onMetaData, then a file value, then one value per stream.
Amf Meta(const Amf& file_value, const std::vector<Amf>& stream_values = {}) {
    Amf a;
    a.Str("onMetaData").Append(file_value);
    for (const auto& s : stream_values) a.Append(s);
    return a;
}

Amf EmptyEcma() {
    Amf a;
    a.Ecma().End();
    return a;
}

TEST(AmfMetadata, AppliesFileAndStreamKeys) {
    Amf file;
    file.Ecma()
        .Key("duration")
        .Num(60000)
        .Key("filesize")
        .Num(1e6)
        .Key("start_time")
        .Num(77.9)
        .Key("busnum")
        .Str("BUS-12")
        .Key("width")
        .Num(640)
        .End();
    Amf video;
    video.Ecma()
        .Key("streamtype")
        .Num(0)
        .Key("streamid")
        .Num(3)
        .Key("width")
        .Num(1280)
        .Key("height")
        .Num(720)
        .Key("framerate")
        .Num(25)
        .Key("videodatarate")
        .Num(512)
        .Key("videocodecid")
        .Num(7)
        .End();
    Amf audio;
    audio.Ecma()
        .Key("streamtype")
        .Num(1)
        .Key("streamid")
        .Num(4)
        .Key("audiocodecid")
        .Num(69638)
        .Key("audiosamplerate")
        .Num(22000)
        .Key("audiosamplesize")
        .Num(16)
        .Key("stereo")
        .Bool(false)
        .End();
    Parsed p = ParseMeta(Meta(file, {video, audio}));
    EXPECT_EQ(p.result, 0);
    // The duration arrives in milliseconds and is kept in microseconds: 60000 becomes 60000000.
    EXPECT_EQ(p.file.duration_us, 60000000);
    EXPECT_TRUE(p.file.has_duration);
    EXPECT_EQ(p.file.file_size, 1000000);
    // Fractions are cut off, not rounded: 77.9 gives 77.
    EXPECT_EQ(p.file.start_time, 77);
    EXPECT_EQ(p.file.bus_number, "BUS-12");
    // The file's value acts on stream 0 too; the stream's own value follows it.
    EXPECT_EQ(p.streams[0].width, 1280);
    EXPECT_EQ(p.streams[0].height, 720);
    EXPECT_EQ(p.streams[0].id, 3);
    EXPECT_EQ(p.streams[0].frame_rate, 25);
    // The data rate is scaled by 1024, not 1000: 512 * 1024 = 524288.
    EXPECT_EQ(p.streams[0].bit_rate, 524288);
    EXPECT_EQ(p.streams[0].codec, kFileCodecH264);
    EXPECT_EQ(p.streams[1].type, 1);
    EXPECT_EQ(p.streams[1].id, 4);
    EXPECT_EQ(p.streams[1].codec, kFileCodecAdpcmMs);
    // The nominal 22000 is stored as the real rate 22050, just as 44000 becomes 44100 below; 8000
    // stays as it is.
    EXPECT_EQ(p.streams[1].sample_rate, 22050);
    EXPECT_EQ(p.streams[1].bits_per_sample, 16);
    EXPECT_EQ(p.streams[1].channels, 1);
}

// One stream key on a fresh stream: the entry and the field read back.
TEST(AmfMetadata, StreamKeyConditions) {
    struct Case {
        const char* what;
        Amf entry;
        std::function<int64_t(const KvrStream&)> field;
        int64_t expected;
    };
    auto num = [](const char* k, double v) {
        Amf a;
        a.Key(k).Num(v);
        return a;
    };
    auto boolean = [](const char* k, bool v) {
        Amf a;
        a.Key(k).Bool(v);
        return a;
    };
    Amf id_as_string;
    id_as_string.Key("streamid").Str("7");
    auto channels = [](const KvrStream& s) { return int64_t{s.channels}; };
    auto rate = [](const KvrStream& s) { return int64_t{s.sample_rate}; };
    auto codec = [](const KvrStream& s) { return int64_t{s.codec}; };
    auto id = [](const KvrStream& s) { return int64_t{s.id}; };
    // Values that cannot be used leave a zero instead of failing the parse: a negative rate, an
    // unknown codec number, a NaN or a string where a number belongs. A number too large for the
    // field is clamped, so 1e300 becomes INT32_MAX.
    const Case cases[] = {
        {"stereo true", boolean("stereo", true), channels, 2},
        {"stereo false", boolean("stereo", false), channels, 1},
        {"rate 8000 kept", num("audiosamplerate", 8000), rate, 8000},
        {"rate 44000", num("audiosamplerate", 44000), rate, 44100},
        {"rate negative", num("audiosamplerate", -1), rate, 0},
        {"width 0", num("width", 0), [](const KvrStream& s) { return int64_t{s.width}; }, 0},
        {"datarate -1", num("videodatarate", -1),
         [](const KvrStream& s) { return int64_t{s.bit_rate}; }, 0},
        {"video codec 2", num("videocodecid", 2), codec, kFileCodecFlv1},
        {"video codec 5", num("videocodecid", 5), codec, 0},
        {"audio codec -3", num("audiocodecid", -3), codec, 0},
        {"sample size 0", num("audiosamplesize", 0),
         [](const KvrStream& s) { return int64_t{s.bits_per_sample}; }, 0},
        {"id as a string", id_as_string, id, 0},
        {"NaN id", num("streamid", std::nan("")), id, 0},
        {"huge id", num("streamid", 1e300), id, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Amf value;
        value.Ecma().Append(c.entry).End();
        // The empty array takes the place of the file value, so the entry under test is read as
        // the value of stream 0.
        Parsed p = ParseMeta(Meta(EmptyEcma(), {value}), std::vector<KvrStream>(1));
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(c.field(p.streams[0]), c.expected);
    }
}

TEST(AmfMetadata, SampleRateOnlyWhileUnsetAndEightBitPcm) {
    Amf value;
    value.Ecma()
        .Key("audiosamplerate")
        .Num(22000)
        .Key("audiocodecid")
        .Num(kFileCodecPcmS16be)
        .Key("audiosamplesize")
        .Num(8)
        .End();
    std::vector<KvrStream> streams(1);
    // A rate that is already set wins, so the 22000 in the metadata is ignored. The sample size of
    // 8 then turns the 16-bit PCM codec read before it into the 8-bit one.
    streams[0].sample_rate = 8000;
    Parsed p = ParseMeta(Meta(EmptyEcma(), {value}), streams);
    EXPECT_EQ(p.streams[0].sample_rate, 8000);
    EXPECT_EQ(p.streams[0].codec, kFileCodecPcmS8);
}

TEST(AmfMetadata, KeysActOnlyInsideEcmaArrays) {
    auto duration_in = [](const Amf& wrapper) {
        Parsed p = ParseMeta(Meta(wrapper), {});
        EXPECT_EQ(p.result, 0);
        return p.file.duration_us;
    };
    Amf object;
    object.Object().Key("duration").Num(5).End();
    Amf strict;
    // A strict array has no keys, so the word "duration" here is just a string value and must not
    // be taken for one.
    strict.Strict(2).Num(5).Str("duration");
    Amf nested;
    // The inner array is itself an ECMA array, so its key counts at any such level; the two End
    // calls close the inner and then the outer one.
    nested.Ecma().Key("inner").Ecma().Key("duration").Num(5).End().End();
    Amf object_in_ecma;
    object_in_ecma.Ecma().Key("inner").Object().Key("duration").Num(5).End().End();
    EXPECT_EQ(duration_in(object), 0);
    EXPECT_EQ(duration_in(strict), 0);
    EXPECT_EQ(duration_in(nested), 5000);
    // What counts is the container directly around the key: an object inside an ECMA array is read
    // past without applying its entries.
    EXPECT_EQ(duration_in(object_in_ecma), 0);
}

TEST(AmfMetadata, NameMustBeOnMetaDataExactly) {
    // The comparison covers case and full length. Another name is no error: the result is 0 and
    // nothing is applied.
    for (const char* name : {"onmetadata", "onMetaDataX", "onMeta"}) {
        SCOPED_TRACE(name);
        Amf a;
        a.Str(name).Ecma().Key("duration").Num(5).End();
        Parsed p = ParseMeta(a);
        EXPECT_EQ(p.result, 0);
        EXPECT_FALSE(p.file.has_duration);
    }
}

TEST(AmfMetadata, FailureKeepsWhatWasApplied) {
    struct Case {
        const char* what;
        Amf tail;
    };
    Amf long_string;
    // One byte more than the 255 that the GPS test below accepts for a string. The text is not cut
    // to fit, so the bus number stays empty.
    long_string.Key("busnum").Str(std::string(256, 'b'));
    Amf bad_type;
    bad_type.Key("x").U8(7);
    Amf truncated_number;
    // The marker promises eight bytes of number, but only one follows.
    truncated_number.Key("filesize").U8(0).U8(1);
    Amf missing_end;
    // The empty key announces the end of the array, but the byte after it is 7 instead of 9.
    missing_end.Key("filesize").Num(9).U16(0).U8(7);
    const Case cases[] = {{"string of 256", long_string},
                          {"reference type", bad_type},
                          {"number cut by the tag end", truncated_number},
                          {"wrong end marker", missing_end}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Amf value;
        // The good duration comes first in each case, so the checks can show that a later failure
        // does not undo it.
        value.Ecma().Key("duration").Num(1000).Append(c.tail);
        Parsed p = ParseMeta(Meta(value));
        EXPECT_LT(p.result, 0);
        EXPECT_EQ(p.file.duration_us, 1000000);
        EXPECT_EQ(p.file.bus_number, "");
    }
}

TEST(AmfMetadata, DeepNestingFailsInsteadOfExhaustingTheStack) {
    Amf deep;
    // Each level adds eight bytes and is left open. A parser that recursed once per level without
    // a bound would go 100000 calls deep.
    for (int i = 0; i < 100000; ++i) deep.Ecma().Key("k");
    EXPECT_LT(ParseMeta(Meta(deep)).result, 0);
    GpsRecordValues g;
    EXPECT_EQ(ApplyGpsRecord(deep.b.data(), deep.b.size(), g), -1);
}

// A timed record is its name as a string, followed directly by one value.
std::vector<uint8_t> Record(const std::string& name, const Amf& value) {
    Amf a;
    a.Str(name).Append(value);
    return a.b;
}

TEST(AmfRecord, RecognisesTheThreeNamesOnly) {
    const Amf v = EmptyEcma();
    const std::pair<const char*, TimedRecordType> cases[] = {
        {"GPS", TimedRecordType::Gps},
        {"GSensor", TimedRecordType::GSensor},
        {"otherSensors", TimedRecordType::OtherSensors},
        {"gps", TimedRecordType::None},
        {"GPSX", TimedRecordType::None},
        {"", TimedRecordType::None}};
    for (const auto& [name, type] : cases) {
        auto r = Record(name, v);
        EXPECT_EQ(RecognizeTimedRecord(r.data(), r.size()), type) << name;
    }
    // A name longer than the packet, or a first value that is no string.
    EXPECT_EQ(RecognizeTimedRecord(Record("GPS", v).data(), 5), TimedRecordType::None);
    // The name and its length are right, but the marker 0 says number, so the bytes must not be
    // read as a name.
    const uint8_t number[] = {0, 0, 3, 'G', 'P', 'S'};
    EXPECT_EQ(RecognizeTimedRecord(number, sizeof number), TimedRecordType::None);
}

TEST(AmfRecord, GpsKeysAndConversions) {
    Amf v;
    v.Ecma()
        .Key("lat")
        .Num(22.5)
        .Key("lon")
        .Num(114.25)
        .Key("alt")
        .Num(12)
        .Key("speed")
        .Num(50)
        .Key("course")
        .Num(271.5)
        .Key("mode")
        .Num(3)
        .Key("sat_used")
        .Num(7.9)
        .Key("sat_visible")
        .Num(11)
        .Key("time")
        .Num(0.00005)
        .Key("carInfo")
        .Str(std::string(255, 'C'))
        .End();
    auto r = Record("GPS", v);
    GpsRecordValues g;
    EXPECT_EQ(ApplyGpsRecord(r.data(), r.size(), g), 0);
    EXPECT_EQ(g.lat, 22.5);
    EXPECT_EQ(g.lon, 114.25);
    EXPECT_EQ(g.alt, 12);
    EXPECT_EQ(g.speed, 50);
    EXPECT_EQ(g.course, 271.5);
    EXPECT_EQ(g.mode, 3);
    // Satellite counts and times lose their fraction: 7.9 becomes 7, and 0.00005 becomes 0.
    EXPECT_EQ(g.sat_used, 7);
    EXPECT_EQ(g.sat_visible, 11);
    EXPECT_EQ(g.time, 0);
    // 255 characters is the longest text accepted; the malformed cases below use 256.
    EXPECT_EQ(g.car_info.size(), 255u);
    // Ten keys set ten bits. The time counts as set even though its value came out as 0, which is
    // how a caller can tell a zero from a missing key.
    EXPECT_EQ(g.set, 0x3FFu);
}

TEST(AmfRecord, RecordsUpdateOnlyTheirKeys) {
    GpsRecordValues g;
    // A value left from an earlier record. The new one gives lon as a boolean, which is skipped,
    // so 114.0 has to survive and its bit stays clear.
    g.lon = 114.0;
    Amf lat_only;
    lat_only.Ecma()
        .Key("lat")
        .Num(23)
        .Key("lon")
        .Bool(true)
        .Key("carInfo")
        .Num(5)
        .Key("time")
        .Num(1700000000.7)
        .End();
    auto r = Record("GPS", lat_only);
    EXPECT_EQ(ApplyGpsRecord(r.data(), r.size(), g), 0);
    EXPECT_EQ(g.lat, 23);
    EXPECT_EQ(g.lon, 114.0);
    EXPECT_EQ(g.car_info, "");
    EXPECT_EQ(g.time, 1700000000);
    EXPECT_EQ(g.set, GpsRecordValues::kLat | GpsRecordValues::kTime);

    Amf in_object;
    in_object.Object().Key("lat").Num(99).End();
    Amf in_strict;
    in_strict.Strict(1).Num(99);
    Amf ecma_in_ecma;
    ecma_in_ecma.Ecma().Key("pos").Ecma().Key("lon").Num(115).End().End();
    // The same values object goes through all three records, so what is checked afterwards is
    // their combined effect: lat stays 23, and only the nested ECMA array changes lon, to 115.
    for (const Amf* a : {&in_object, &in_strict, &ecma_in_ecma}) {
        auto rec = Record("GPS", *a);
        EXPECT_EQ(ApplyGpsRecord(rec.data(), rec.size(), g), 0);
    }
    EXPECT_EQ(g.lat, 23);
    EXPECT_EQ(g.lon, 115);
}

TEST(AmfRecord, SensorKeys) {
    Amf v;
    v.Ecma()
        .Key("x")
        .Num(0.5)
        .Key("y")
        .Num(-0.25)
        .Key("z")
        .Num(1)
        .Key("temperature")
        .Num(36.6)
        .Key("speed")
        .Num(88)
        .Key("lat")
        .Num(1)
        .End();
    auto r = Record("GSensor", v);
    SensorRecordValues s;
    EXPECT_EQ(ApplySensorRecord(r.data(), r.size(), s), 0);
    EXPECT_EQ(s.x, 0.5);
    EXPECT_EQ(s.y, -0.25);
    EXPECT_EQ(s.z, 1);
    EXPECT_EQ(s.temperature, 36.6);
    EXPECT_EQ(s.speed, 88);
    // Five sensor keys set five bits. The lat entry is no sensor key, so it is passed over without
    // an error or a bit of its own.
    EXPECT_EQ(s.set, 0x1Fu);
}

TEST(AmfRecord, MalformedValuesEndTheWalkKeepingEarlierValues) {
    struct Case {
        const char* what;
        std::function<void(Amf&)> tail;
    };
    // Each tail breaks a different rule: a text one over the limit, a length of 50 with two bytes
    // present, types that cannot be read, a missing end marker, and a count of 0xFFFFFFFF with no
    // elements. The last has to fail at the end of the bytes instead of relying on the count.
    const Case cases[] = {
        {"carInfo of 256", [](Amf& a) { a.Key("carInfo").Str(std::string(256, 'C')); }},
        {"string beyond the record", [](Amf& a) { a.Key("carInfo").U8(2).U16(50).Raw("ab"); }},
        {"type 14", [](Amf& a) { a.Key("lon").U8(14); }},
        {"reference type 7", [](Amf& a) { a.Key("lon").U8(7); }},
        {"no end marker", [](Amf& a) { a.Key("alt").Num(3); }},
        {"strict array longer than its bytes", [](Amf& a) { a.Key("s").Strict(0xFFFFFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Amf v;
        v.Ecma().Key("lat").Num(10);
        // The tail follows a good lat and the array is left open, so the walk has a value to keep
        // when it ends with -1.
        c.tail(v);
        auto r = Record("GPS", v);
        GpsRecordValues g;
        EXPECT_EQ(ApplyGpsRecord(r.data(), r.size(), g), -1);
        EXPECT_EQ(g.lat, 10);
        EXPECT_EQ(g.lon, 0);
    }
}

}  // namespace

// The deepest metadata nesting read is kAmfMaxDepth levels; a deeper one ends
// the parse (so crafted input cannot exhaust the stack), keeping the values
// read before it.
TEST(AmfMetadata, NestingUpToTheLimitIsReadAndDeeperEndsTheParse) {
    // Builds the given number of arrays, the outermost included. For 3 it opens one with the
    // duration, puts two more inside, writes the number 1 as the innermost value and closes all
    // three, so the data is well formed and only its depth can end the parse.
    auto nested = [](int levels) {
        Amf value;
        value.Ecma().Key("duration").Num(5).Key("deep");
        for (int i = 1; i < levels; ++i) value.Ecma().Key("deep");
        value.Num(1);
        for (int i = 1; i < levels; ++i) value.End();
        value.End();
        return value;
    };
    const Parsed at_limit = ParseMeta(Meta(nested(kAmfMaxDepth)), {});
    EXPECT_EQ(at_limit.result, 0);
    EXPECT_EQ(at_limit.file.duration_us, 5000);
    // One level more fails the parse. The duration stands in the outermost array ahead of the
    // nesting, so it has been stored as 5000 microseconds by then.
    const Parsed beyond = ParseMeta(Meta(nested(kAmfMaxDepth + 1)), {});
    EXPECT_LT(beyond.result, 0);
    EXPECT_EQ(beyond.file.duration_us, 5000);
}
