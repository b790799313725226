/*
 * Checks how recording file names are taken apart and built. Tables pair a name and its container
 * with the expected start, kind, channel, duration and car; the parser picks a form from the
 * container and the name's shape and fills a RecordingName. Further tests cover the printed
 * diagnostics, the flags that say whether a name can be relied on as a whole or for its start
 * alone, and a round trip from formatter to parser.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "catalogue/RecordingName.h"

namespace {

struct NameCase {
    const char* name;
    RecordingContainer container;
    int64_t result;  // -2: any start seconds (only the fields are checked)
    const char* start;
    uint32_t kind;
    int32_t channel;
    int64_t duration;
    const char* car;
};

// Turns the broken-down time into text so that a mismatch is readable. An untouched, zeroed tm
// prints as "1900-01-00 00:00:00", since the year counts from 1900, the month from 0 and the day
// from 1; the tables use that text for "no start was read".
std::string StartText(const std::tm& tm) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

constexpr auto kKvr = RecordingContainer::Kvr;
constexpr auto kAvi = RecordingContainer::Avi;
constexpr auto kFlv = RecordingContainer::Flv;
constexpr int64_t kT = 1426320902;  // 2015-03-14 08:15:02 UTC
constexpr int64_t kAny = -2;

// Long names: token 0 start, 1 code, 2 duration, 3-7 unused, 8 car, 9 channel.
const std::string kLongA =
    "20150314081502_GS_0065432_0123456789_0001_0002_03_00000004_00AB1234500_03_extra_x";
const std::string kLongB = "20150314081502_NM_0120_0001_0001_0002_03_00000004_00CAR10_05";
const std::string kKvrLongB = "20150314081502_NM_0120_0001_0001_0002_03_00000004_C_1";

// Each flag digit is hexadecimal and fills one byte, the first digit the highest: "f0a1" gives
// 0x0F000A01 and "1000" gives 0x01000000, which is 16777216. Channels are written from 1 and
// stored from 0, so "_12" becomes 11; a per-channel name without one gives -2. "2015031408" lacks
// minutes and seconds, which read as 0.
const NameCase kCases[] = {
    // Short KVR form: flag digits packed one per byte.
    {"20150314081502_0001", kKvr, kT, "2015-03-14 08:15:02", 1, 0, 0, ""},
    {"20150314081502_1000.kvr", kKvr, kT, "2015-03-14 08:15:02", 16777216, 0, 0, ""},
    {"/a/b/20150314081502_f0a1.kvr", kKvr, kT, "2015-03-14 08:15:02", 0x0F000A01, 0, 0, ""},
    // Short per-channel form.
    {"20150314081502_0000_12.avi", kAvi, kT, "2015-03-14 08:15:02", 0, 11, 0, ""},
    {"20150314081502_0010_03.flv", kFlv, kT, "2015-03-14 08:15:02", 0x100, 2, 0, ""},
    {"20150314081502_0001", kFlv, kT, "2015-03-14 08:15:02", 1, -2, 0, ""},
    {"2015031408", kFlv, kAny, "2015-03-14 08:00:00", 0, -2, 0, ""},
    // Named form.
    {"Normal_20150314081502_02.avi", kAvi, kT, "2015-03-14 08:15:02", 0, 1, 0, ""},
    {"Event_20150314081502_02.avi", kAvi, kT, "2015-03-14 08:15:02", 1, 1, 0, ""},
    {"Normal_20150314081502", kAvi, kAny, "1900-01-00 00:00:00", 0, 0, 0, ""},
    // Invalid lengths.
    {"20150314081502_0001_xxxxxxxxxx", kKvr, -1, "1900-01-00 00:00:00", 0, 0, 0, ""},
    {"20150314081502_0001_01_xxxx", kAvi, -1, "1900-01-00 00:00:00", 0, 0, 0, ""},
};

TEST(RecordingName, ParsesEveryForm) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RecordingName parsed;
        int64_t result = ParseRecordingName(c.name, c.container, &parsed);
        // Such rows skip only the return value; the fields below are still compared.
        if (c.result != kAny) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(StartText(parsed.start), c.start);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.channel, c.channel);
        EXPECT_EQ(parsed.duration, c.duration);
        EXPECT_EQ(parsed.car, c.car);
    }
}

// Holds no start or result, because every long name in the table begins with the same stamp and
// must return kT. The name is a std::string since some rows are put together at run time.
struct LongCase {
    std::string name;
    RecordingContainer container;
    uint32_t kind;
    int32_t channel;
    int64_t duration;
    const char* car;
};

TEST(RecordingName, ParsesLongForms) {
    // Offset 15 is the first character after the 14-digit stamp and its underscore, where the
    // two-letter code stands.
    auto with_code = [](std::string name, const char* code) { return name.replace(15, 2, code); };
    // Lengthens a name to exactly `length` characters: one underscore, then as many z as are still
    // needed. kLongA has 81 characters, so 108 takes 26 of them.
    auto pad_to = [](std::string name, size_t length) {
        return name + "_" + std::string(length - name.size() - 1, 'z');
    };
    const std::string avi_a = pad_to(kLongA, 108);
    const std::string kvr_a = "20150314081502_MO_0065432_0123456789_0001_0002_03_00000004_CAR_1f";
    // Two layouts differ in their units. "0065432" is in milliseconds and gives 65 seconds, while
    // "0120" is already seconds. The first layout trims the car, "00AB1234500" to "AB12345", and
    // the second keeps "00CAR10" but cuts a longer one to 16 characters. A KVR name of the first
    // layout reads its channel token as hexadecimal without subtracting 1, so "1f" is 0x1F; the
    // second layout gives 0xFF there.
    const LongCase cases[] = {
        {avi_a, kAvi, 1, 2, 65, "AB12345"},
        {with_code(avi_a, "NM"), kAvi, 0, 2, 65, "AB12345"},
        {with_code(avi_a, "QQ"), kAvi, 0, 2, 65, "AB12345"},
        {with_code(avi_a, "##"), kAvi, 1, 2, 65, "AB12345"},
        {kvr_a, kKvr, 1, 0x1F, 65, ""},
        {kKvrLongB, kKvr, 0, 0xFF, 120, "C"},
        {kLongB, kAvi, 0, 4, 120, "00CAR10"},
        {"20150314081502_TI_0120_0001_0001_0002_03_00000004_ABCDEFGHIJKLMNOPQRS_01", kAvi, 1, 0,
         120, "ABCDEFGHIJKLMNOP"},
        // Non-numeric duration keeps the field at 0; missing tokens leave the rest unset.
        {pad_to("20150314081502_SP_abc", 51), kKvr, 1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingName parsed;
        EXPECT_EQ(ParseRecordingName(c.name.c_str(), c.container, &parsed), kT);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.channel, c.channel);
        EXPECT_EQ(parsed.duration, c.duration);
        EXPECT_EQ(parsed.car, c.car);
    }
}

// Both calls pass no result object, which the parser must accept. The dot in the folder "a.b"
// checks that the extension is looked for in the last path part only.
TEST(RecordingName, PrintsDiagnosticsForBadNames) {
    testing::internal::CaptureStdout();
    // The name is said without its folder and extension.
    EXPECT_EQ(ParseRecordingName("/cards/a.b/20150314081502_0001_xxxxxxxxxx.kvr", kKvr, nullptr),
              -1);
    EXPECT_EQ(ParseRecordingName(nullptr, kAvi, nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "File name length is invalid [20150314081502_0001_xxxxxxxxxx] \nFile name is NULL\n");
}

// Only a name that follows its form entirely says when the recording began
// and which channel it is; the others are left to the file itself.
TEST(RecordingName, CompleteOnlyWhenTheWholeFormMatches) {
    const struct {
        std::string name;
        RecordingContainer container;
        bool complete;
    } cases[] = {
        {"20150314081502_0001", kKvr, true},
        {"20150314081502_0001_03.avi", kAvi, true},
        {"20150314081502_0001_03", kFlv, true},
        {"Normal_20150314081502_02.avi", kAvi, true},
        {kLongA, kAvi, true},
        {kLongB, kAvi, true},
        {kKvrLongB, kKvr, true},
        // A phone camera's name: the named form reads a date without a time
        // and "120000" as the channel.
        {"VID_20240101_120000.avi", kAvi, false},
        {"holiday.avi", kAvi, false},
        {"20150314081502_0001", kFlv, false},         // no channel
        {"20150314081502_0001_13.avi", kAvi, false},  // no thirteenth channel
        {"20150314081502_0001_00.avi", kAvi, false},  // channels count from 1
        {"20151314081502_0001_01.avi", kAvi, false},  // month 13
        {"20150314251502_0001_01.avi", kAvi, false},  // hour 25
        {"2015031408150_0001_01.avi", kAvi, false},   // thirteen digits
        {"Normal_2015031408_02.avi", kAvi, false},
        {"Normal_20150314081502_x2.avi", kAvi, false},
        {"20150314081502_00g1_01.flv", kFlv, false},       // not a flag digit
        {"20150314081502_NM_0120_0001.avi", kAvi, false},  // too short for a long form
        {"clip.mp4", kAvi, false},
    };
    // Only one capture can be open at a time in googletest, so it has to be ended below. The
    // checks between are non-fatal for that reason too: a failure does not leave the test before
    // that.
    testing::internal::CaptureStdout();  // the invalid lengths say so
    for (const auto& c : cases) {
        RecordingName parsed;
        ParseRecordingName(c.name.c_str(), c.container, &parsed);
        EXPECT_EQ(parsed.complete, c.complete) << c.name;
    }
    // The start alone: where only the channel is missing, the name's start stands.
    const struct {
        // In the first row the channel's place holds letters, one of them a lone byte that is not
        // valid UTF-8, and the start still counts. An impossible month or a date without a time
        // does not.
        std::string name;
        bool start;
    } starts[] = {{"20150314081502_0000_K\xf6ln.avi", true},
                  {"Normal_20150314081502_x2.avi", true},
                  {"VID_20240101_120000.avi", false},
                  {"20151314081502_0001_01.avi", false},
                  {"holiday.avi", false}};
    for (const auto& c : starts) {
        RecordingName parsed;
        ParseRecordingName(c.name.c_str(), kAvi, &parsed);
        EXPECT_EQ(parsed.start_complete, c.start) << c.name;
    }
    testing::internal::GetCapturedStdout();
}

TEST(RecordingName, FormatsClipNamesThatParseBack) {
    RecordingName parsed;
    ParseRecordingName("20150314081502_0001", kKvr, &parsed);
    // The formatter takes the channel as written, from 1, while the parser returns it from 0: 3
    // becomes "_03" and reads back as 2. "GS" turns into the digits "000f", which pack to kind
    // 0xF.
    std::string name = FormatRecordingName(parsed.start, FlagDigitsForCode("GS"), 3);
    EXPECT_EQ(name, "20150314081502_000f_03");
    EXPECT_EQ(FormatRecordingName(parsed.start, FlagDigitsForCode("NM"), 12),
              "20150314081502_f000_12");
    RecordingName back;
    EXPECT_EQ(ParseRecordingName((name + ".avi").c_str(), kAvi, &back), kT);
    EXPECT_EQ(back.channel, 2);
    EXPECT_EQ(back.kind, 0xFu);
    // Every name is quoted and followed by a space, the last one as well.
    EXPECT_EQ(FormatRecordingNameList({"a", "b"}), "\"a\" \"b\" ");
}

}  // namespace
