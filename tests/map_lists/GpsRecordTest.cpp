#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Amf0Writer.h"
#include "map/GpsRecord.h"

namespace {

struct RecordCase {
    const char* name;
    std::function<Amf0()> record;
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
             return GpsRecordOf([](Amf0& a) {
                 a.Key("lat").Number(22.5).Key("lon").Number(113.9).Key("alt").Number(12);
                 a.Key("speed").Number(60.5).Key("course").Number(271.7).Key("mode").Number(3);
                 a.Key("sat_used").Number(7.9).Key("sat_visible").Number(12);
                 a.Key("time").Number(1700000000).Key("carInfo").String("B-123");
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
             EXPECT_EQ(v.record.sat_used, 7);
             EXPECT_EQ(v.record.sat_visible, 12);
             EXPECT_EQ(v.record.time, 1700000000);
             EXPECT_EQ(v.time_text, "2023-11-14 22:13:20");
             EXPECT_EQ(v.car_label, "B-123");
         }},
        {"lat without lon keeps the longitude",
         [] { return GpsRecordOf([](Amf0& a) { a.Key("lat").Number(30); }); }, 0,
         [](const GpsValues& v) {
             EXPECT_EQ(v.record.lat, 30);
             EXPECT_EQ(v.record.lon, 2);
         }},
        {"tiny time is no time",
         [] { return GpsRecordOf([](Amf0& a) { a.Key("time").Number(0.00005); }); }, 0,
         [](const GpsValues& v) { EXPECT_EQ(v.record.time, 0); }},
        {"entries in an object change nothing",
         [] {
             Amf0 a;
             a.String("GPS").BeginObject().Key("lat").Number(50).End();
             return a;
         },
         0, [](const GpsValues& v) { EXPECT_EQ(v.record.lat, 1); }},
        {"values of a strict array under a key change nothing",
         [] { return GpsRecordOf([](Amf0& a) { a.Key("lat").BeginStrict(1).Number(50); }); }, 0,
         [](const GpsValues& v) { EXPECT_EQ(v.record.lat, 1); }},
        {"nested ECMA arrays count",
         [] {
             return GpsRecordOf(
                 [](Amf0& a) { a.Key("pos").BeginEcma().Key("lon").Number(9).End(); });
         },
         0, [](const GpsValues& v) { EXPECT_EQ(v.record.lon, 9); }},
        {"wrong types set nothing",
         [] {
             return GpsRecordOf([](Amf0& a) {
                 a.Key("lat").Bool(true).Key("carInfo").Number(5).Key("LAT").Number(8);
             });
         },
         0,
         [](const GpsValues& v) {
             EXPECT_EQ(v.record.lat, 1);
             EXPECT_EQ(v.car_label, GpsValues{}.car_label);
         }},
        {"255-byte label accepted",
         [label255] { return GpsRecordOf([&](Amf0& a) { a.Key("carInfo").String(label255); }); }, 0,
         [label255](const GpsValues& v) { EXPECT_EQ(v.car_label, label255); }},
        {"256-byte label fails, earlier keys stay",
         [] {
             return GpsRecordOf([](Amf0& a) {
                 a.Key("lat").Number(40).Key("carInfo").String(std::string(256, 'b'));
                 a.Key("lon").Number(41);
             });
         },
         -1,
         [](const GpsValues& v) {
             EXPECT_EQ(v.record.lat, 40);
             EXPECT_EQ(v.record.lon, 2);
         }},
        {"missing end marker fails",
         [] {
             Amf0 a;
             a.String("GPS").BeginEcma().Key("lat").Number(45);
             return a;
         },
         -1, [](const GpsValues& v) { EXPECT_EQ(v.record.lat, 45); }},
        {"unknown type fails",
         [] {
             Amf0 a;
             a.String("GPS").Byte(7);
             return a;
         },
         -1, [](const GpsValues&) {}},
        {"huge strict array count fails at the end of the record",
         [] {
             Amf0 a;
             a.String("GPS").BeginStrict(0xFFFFFFFF).Number(1);
             return a;
         },
         -1, [](const GpsValues&) {}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        GpsValues v = Start();
        const Amf0 record = c.record();
        EXPECT_EQ(ParseGpsRecord(record.data(), record.size(), v), c.result);
        c.check(v);
    }
}

TEST(GpsRecord, DeepNestingFailsInsteadOfOverflowing) {
    Amf0 a;
    a.String("GPS");
    for (int i = 0; i < 5000; ++i) a.BeginEcma().Key("k");
    a.Number(1);
    GpsValues v;
    EXPECT_EQ(ParseGpsRecord(a.data(), a.size(), v), -1);
}
