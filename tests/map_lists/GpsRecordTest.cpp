/*
 * Feeds hand-built AMF0 records to ParseGpsRecord and checks its result and the values it leaves
 * behind. A table row pairs a record builder with the expected result and a check; the loop parses
 * each record into values that start at latitude 1 and longitude 2, so a skipped key can be told
 * from one that was set. A result of 0 goes with a record read to its end, -1 with a broken one,
 * and the check runs in both cases because keys read before the break keep their new values.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fixture/AmfWriter.h"
#include "map/GpsRecord.h"

namespace {

using fixture::AmfWriter;

// A "GPS" record with the ECMA entries written by fill.
AmfWriter GpsRecordOf(const std::function<void(AmfWriter&)>& fill) {
    // The array is opened with 0 although entries follow, so the rows built here need a parser
    // that goes by the end marker and not by the announced count.
    AmfWriter a;
    a.String("GPS");
    a.BeginEcmaArray(0);
    fill(a);
    a.End();
    return a;
}

// The pointer reaches into the writer's bytes, so the writer has to stay alive and unchanged while
// it is used.
const uint8_t* Data(const AmfWriter& a) {
    return reinterpret_cast<const uint8_t*>(a.bytes().data());
}

struct RecordCase {
    const char* name;
    std::function<AmfWriter()> record;
    int result;
    std::function<void(const GpsValues&)> check;
};

GpsValues Start() {
    GpsValues v;
    v.record.lat = 1;
    v.record.lon = 2;
    return v;
}

}  // namespace

TEST(GpsRecord, KeysAndTypes) {
    const std::string label255(255, 'a');
    const RecordCase cases[] = {
        {"all keys",
         [] {
             return GpsRecordOf([](AmfWriter& a) {
                 a.NumberEntry("lat", 22.5);
                 a.NumberEntry("lon", 113.9);
                 a.NumberEntry("alt", 12);
                 a.NumberEntry("speed", 60.5);
                 a.NumberEntry("course", 271.7);
                 a.NumberEntry("mode", 3);
                 a.NumberEntry("sat_used", 7.9);
                 a.NumberEntry("sat_visible", 12);
                 a.NumberEntry("time", 1700000000);
                 a.StringEntry("carInfo", "B-123");
             });
         },
         0,
         [](const GpsValues& v) {
             EXPECT_EQ(v.record.lat, 22.5);
             EXPECT_EQ(v.record.lon, 113.9);
             EXPECT_EQ(v.record.alt, 12);
             EXPECT_EQ(v.record.speed, 60.5);
             EXPECT_EQ(v.record.course, 271.7);
             EXPECT_EQ(v.record.mode, 3);
             // 7.9 has to arrive as 7: the fraction is cut off, not rounded.
             EXPECT_EQ(v.record.sat_used, 7);
             EXPECT_EQ(v.record.sat_visible, 12);
             EXPECT_EQ(v.record.time, 1700000000);
             // 1700000000 seconds after the start of 1970 is this moment in UTC, so the text must
             // not shift with the machine's time zone.
             EXPECT_EQ(v.time_text, "2023-11-14 22:13:20");
             EXPECT_EQ(v.car_label, "B-123");
         }},
        {"lat without lon keeps the longitude",
         [] { return GpsRecordOf([](AmfWriter& a) { a.NumberEntry("lat", 30); }); }, 0,
         [](const GpsValues& v) {
             EXPECT_EQ(v.record.lat, 30);
             EXPECT_EQ(v.record.lon, 2);
         }},
        {"tiny time is no time",
         [] { return GpsRecordOf([](AmfWriter& a) { a.NumberEntry("time", 0.00005); }); }, 0,
         [](const GpsValues& v) { EXPECT_EQ(v.record.time, 0); }},
        {"entries in an object change nothing",
         [] {
             AmfWriter a;
             a.String("GPS");
             // The same entry counts inside an ECMA array, so the container's type alone makes the
             // difference here.
             a.BeginObject();
             a.NumberEntry("lat", 50);
             a.End();
             return a;
         },
         0, [](const GpsValues& v) { EXPECT_EQ(v.record.lat, 1); }},
        {"values of a strict array under a key change nothing",
         [] {
             return GpsRecordOf([](AmfWriter& a) {
                 a.Key("lat");
                 // Elements of a strict array have no keys of their own; the 50 must not be taken
                 // as the value of the key before the array.
                 a.BeginStrictArray(1);
                 a.Number(50);
             });
         },
         0, [](const GpsValues& v) { EXPECT_EQ(v.record.lat, 1); }},
        {"nested ECMA arrays count",
         [] {
             return GpsRecordOf([](AmfWriter& a) {
                 a.Key("pos");
                 // The key is found one level down, under "pos", and is taken as if it stood at
                 // the top.
                 a.BeginEcmaArray(1);
                 a.NumberEntry("lon", 9);
                 a.End();
             });
         },
         0, [](const GpsValues& v) { EXPECT_EQ(v.record.lon, 9); }},
        {"wrong types set nothing",
         [] {
             return GpsRecordOf([](AmfWriter& a) {
                 a.BooleanEntry("lat", true);
                 a.NumberEntry("carInfo", 5);
                 // Keys are compared with their case, so this 8 must not reach the latitude.
                 a.NumberEntry("LAT", 8);
             });
         },
         0,
         [](const GpsValues& v) {
             EXPECT_EQ(v.record.lat, 1);
             EXPECT_EQ(v.car_label, GpsValues{}.car_label);
         }},
        {"255-byte label accepted",
         [label255] {
             // The inner lambda may capture by reference because it runs before GpsRecordOf
             // returns; the outer one is stored in the table and holds its own copy.
             return GpsRecordOf([&](AmfWriter& a) { a.StringEntry("carInfo", label255); });
         },
         0, [label255](const GpsValues& v) { EXPECT_EQ(v.car_label, label255); }},
        {"a label in GBK is read as GB18030",
         [] {
             return GpsRecordOf([](AmfWriter& a) {
                 // The literal is split after \xC1 because a hex escape takes in every hex digit
                 // that follows, and the B would become part of it.
                 a.StringEntry("carInfo",
                               "\xD4\xC1"
                               "B12345");
             });
         },
         0,
         [](const GpsValues& v) {
             EXPECT_EQ(v.car_label,
                       "\xE7\xB2\xA4"
                       "B12345");
         }},
        {"256-byte label fails, earlier keys stay",
         [] {
             return GpsRecordOf([](AmfWriter& a) {
                 a.NumberEntry("lat", 40);
                 // One byte above the longest accepted label. Parsing stops here, so the 41
                 // written next is not reached and the longitude stays 2.
                 a.StringEntry("carInfo", std::string(256, 'b'));
                 a.NumberEntry("lon", 41);
             });
         },
         -1,
         [](const GpsValues& v) {
             EXPECT_EQ(v.record.lat, 40);
             EXPECT_EQ(v.record.lon, 2);
         }},
        {"missing end marker fails",
         [] {
             AmfWriter a;
             a.String("GPS");
             a.BeginEcmaArray(1);
             // No End follows: the bytes run out where the next key or the end marker is due,
             // after the latitude has been stored.
             a.NumberEntry("lat", 45);
             return a;
         },
         -1, [](const GpsValues& v) { EXPECT_EQ(v.record.lat, 45); }},
        {"unknown type fails",
         [] {
             AmfWriter a;
             a.String("GPS");
             a.Raw("\x07");
             return a;
         },
         -1, [](const GpsValues&) {}},
        {"huge strict array count fails at the end of the record",
         [] {
             AmfWriter a;
             a.String("GPS");
             // The count promises 4294967295 values but one follows, so the parser has to stop
             // where the bytes end and not rely on the count.
             a.BeginStrictArray(0xFFFFFFFF);
             a.Number(1);
             return a;
         },
         -1, [](const GpsValues&) {}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        GpsValues v = Start();
        // Held in a named variable because Data returns a pointer into it; a temporary would be
        // gone before the parser reads.
        const AmfWriter record = c.record();
        EXPECT_EQ(ParseGpsRecord(Data(record), int(record.size()), v), c.result);
        c.check(v);
    }
}

TEST(GpsRecord, DeepNestingFailsInsteadOfOverflowing) {
    AmfWriter a;
    a.String("GPS");
    // Each round opens an array as the value of the key before it, so the last number lies 5000
    // levels deep. A parser that recursed without a depth limit could use up the stack here.
    for (int i = 0; i < 5000; ++i) {
        a.BeginEcmaArray(1);
        a.Key("k");
    }
    a.Number(1);
    GpsValues v;
    EXPECT_EQ(ParseGpsRecord(Data(a), int(a.size()), v), -1);
}
