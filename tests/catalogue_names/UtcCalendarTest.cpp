/*
 * Compares the project's own UTC conversions with timegm and gmtime_r, in both directions. A table
 * of awkward dates goes through UtcSeconds; a long sweep then goes through UtcCalendar and back.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "catalogue/UtcCalendar.h"

// The arithmetic agrees with the C library, fields out of range included,
// which timegm normalises (names can carry month 13 or day 0).
TEST(UtcCalendar, AgreesWithTheCLibrary) {
    struct Fields {
        int year, month, day, hour, minute, second;
    };
    // Months count from 0 as in tm, so {2015, 12, 1} means January 2016. 29 February exists in
    // 2000 but not in 2100, where it must roll over to 1 March.
    const Fields cases[] = {
        {2015, 2, 14, 8, 15, 2},    {1970, 0, 1, 0, 0, 0},     {1969, 11, 31, 23, 59, 59},
        {2000, 1, 29, 12, 0, 0},    {2100, 1, 29, 0, 0, 0},    {1900, 0, 1, 0, 0, 0},
        {9999, 11, 31, 23, 59, 59}, {2015, 12, 1, 0, 0, 0},    {2015, -1, 1, 0, 0, 0},
        {2015, 1, 0, 0, 0, 0},      {2015, 1, 31, 25, 61, 99}, {2015, 99, 99, 99, 99, 99},
        {0, 0, 1, 0, 0, 0},         {-5, -7, -3, -1, -1, -1},
    };
    for (const Fields& f : cases) {
        std::tm tm{};
        tm.tm_year = f.year - 1900;
        tm.tm_mon = f.month;
        tm.tm_mday = f.day;
        tm.tm_hour = f.hour;
        tm.tm_min = f.minute;
        tm.tm_sec = f.second;
        // timegm rewrites the struct it is given, so it gets a copy.
        std::tm copy = tm;
        EXPECT_EQ(UtcSeconds(tm), static_cast<int64_t>(timegm(&copy)))
            << f.year << "-" << f.month << "-" << f.day;
    }
    // The step is one second short of a day, so the date moves on while the time of day shifts
    // back by a second. The sweep runs from 1811 to beyond the year 9999.
    for (int64_t t = -5'000'000'000; t < 300'000'000'000; t += 86'399'999) {
        const time_t c = static_cast<time_t>(t);
        std::tm expected{}, got{};
        gmtime_r(&c, &expected);
        UtcCalendar(t, &got);
        ASSERT_EQ(got.tm_year, expected.tm_year) << t;
        ASSERT_EQ(got.tm_mon, expected.tm_mon) << t;
        ASSERT_EQ(got.tm_mday, expected.tm_mday) << t;
        ASSERT_EQ(got.tm_hour, expected.tm_hour) << t;
        ASSERT_EQ(got.tm_min, expected.tm_min) << t;
        ASSERT_EQ(got.tm_sec, expected.tm_sec) << t;
        ASSERT_EQ(got.tm_wday, expected.tm_wday) << t;
        ASSERT_EQ(got.tm_yday, expected.tm_yday) << t;
        ASSERT_EQ(UtcSeconds(got), t);
    }
}
