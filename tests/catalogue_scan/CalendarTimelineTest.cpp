/*
 * Checks the calendar and time line arithmetic with fixed UTC times and a strip 1200 pixels wide,
 * so that each expected position can be worked out by hand. Every test builds its own timeline on
 * a given day and then moves it with clicks, arrows or cursor times, or asks it what lies at a
 * pixel. The state carries over from step to step: a zoom click starts from the span the previous
 * one left, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include "catalogue/CalendarTimeline.h"

namespace {

constexpr int64_t k14March2015 = 1426291200;  // 2015-03-14 00:00:00 UTC
// 1200 pixels give 100 to each twelfth, and 72 seconds to each pixel of a whole day.
constexpr int kWidth = 1200;

CatalogueEntry Entry(int64_t start, int64_t duration, int32_t channel = 0) {
    return {start, duration, channel, 0, 0};
}

}  // namespace

TEST(CalendarTimeline, ZoomClicksNarrowTheSpan) {
    CalendarTimeline calendar(k14March2015 + 5000);
    EXPECT_EQ(calendar.HeaderText(), "2015/03");
    EXPECT_EQ(calendar.SpanStart(), k14March2015);
    EXPECT_EQ(calendar.SpanSeconds(), 86400);
    EXPECT_EQ(calendar.ScaleLabels().front(), "00");
    EXPECT_EQ(calendar.ScaleLabels().back(), "24");

    // Pixel 805 falls in the twelfth with index 8, and 8 * 7200 s is 16:00.
    calendar.ClickZoom(kWidth * 8 / 12 + 5, kWidth);  // ninth twelfth
    EXPECT_EQ(calendar.SpanStart(), k14March2015 + 16 * 3600);
    EXPECT_EQ(calendar.SpanSeconds(), 7200);
    auto labels = calendar.ScaleLabels();
    ASSERT_EQ(labels.size(), 13u);
    EXPECT_EQ(labels[0], "16:00");
    EXPECT_EQ(labels[1], "16:10");
    EXPECT_EQ(labels[12], "18:00");

    // Pixel 105 falls in the ten-minute slot with index 1. The new span is 720 s rather than 600,
    // which puts the 13 labels on whole minutes.
    calendar.ClickZoom(kWidth / 12 + 5, kWidth);  // second twelfth
    EXPECT_EQ(calendar.SpanStart(), k14March2015 + 16 * 3600 + 10 * 60);
    EXPECT_EQ(calendar.SpanSeconds(), 720);
    labels = calendar.ScaleLabels();
    EXPECT_EQ(labels[0], "16:10:00");
    EXPECT_EQ(labels[12], "16:22:00");

    calendar.ClickZoom(0, kWidth);  // back to the whole day
    EXPECT_EQ(calendar.Zoom(), 0);
    EXPECT_EQ(calendar.SpanStart(), k14March2015);
}

TEST(CalendarTimeline, ARecordingOverMidnightShowsOnBothDays) {
    // Starts at 23:50 and runs for 30 minutes, to 00:20 on the 15th.
    const std::vector<CatalogueEntry> entries = {Entry(k14March2015 + 23 * 3600 + 50 * 60, 1800),
                                                 Entry(k14March2015 + 3600, 600, 5),
                                                 Entry(k14March2015 + 7200, 600, 3)};
    CalendarTimeline calendar(k14March2015);
    auto bars = calendar.Bars(entries, kWidth);
    ASSERT_EQ(bars.size(), 3u);
    // 85800 s into the day comes to 1191.67, cut to pixel 1191; the end is clipped to the right
    // edge.
    EXPECT_EQ(bars[0].x1, kWidth * (23 * 3600 + 50 * 60) / 86400);
    EXPECT_EQ(bars[0].x2, kWidth);
    EXPECT_EQ(bars[1].band, 0);  // channel 5 shares the first band
    EXPECT_EQ(bars[2].band, 3);
    EXPECT_EQ(calendar.MarkedDays(entries), (std::vector<int>{14, 15}));

    // 1200 * 14 / 31 is cut to 541, which still belongs to day 14; the extra pixel gives 542, the
    // first one of day 15.
    calendar.ClickDay(kWidth * 14 / 31 + 1, kWidth);
    EXPECT_EQ(calendar.Day(), 15);
    bars = calendar.Bars(entries, kWidth);
    ASSERT_EQ(bars.size(), 1u);
    // What is left on the 15th is 00:00 to 00:20, so the bar ends at pixel 16.
    EXPECT_EQ(bars[0].x1, 0);
    EXPECT_EQ(bars[0].x2, kWidth * 1200 / 86400);
}

TEST(CalendarTimeline, ClicksOnTheTimeLineFindTheFirstEntryPlaying) {
    const std::vector<CatalogueEntry> entries = {Entry(k14March2015 + 3600, 600, 1),
                                                 Entry(k14March2015 + 3600, 900, 0)};
    CalendarTimeline calendar(k14March2015);
    const int64_t t = calendar.TimeAt(55, kWidth);  // 72 s a pixel
    EXPECT_EQ(t, k14March2015 + 3960);
    // Both entries play at 01:06 and the lower index wins, though its channel number is higher.
    // The first ends at 01:10 and the second at 01:15, so 4300 finds index 1 and 4600 finds
    // nothing.
    EXPECT_EQ(CalendarTimeline::EntryAt(entries, t), 0);
    EXPECT_EQ(CalendarTimeline::EntryAt(entries, k14March2015 + 4300), 1);
    EXPECT_EQ(CalendarTimeline::EntryAt(entries, k14March2015 + 4600), -1);
}

TEST(CalendarTimeline, MonthAndYearArrowsStopAtTheirBounds) {
    CalendarTimeline calendar(1421280000);  // 2015-01-15
    // Inside the range the month wraps round within its year: January goes back to December 2015,
    // not 2014.
    calendar.PreviousMonth();
    EXPECT_EQ(calendar.Month(), 12);
    EXPECT_EQ(calendar.Year(), 2015);
    calendar.NextMonth();
    EXPECT_EQ(calendar.Month(), 1);

    CalendarTimeline first(347155200);  // 1981-01-01
    first.PreviousMonth();
    first.YearDown();
    EXPECT_EQ(first.Month(), 1);
    EXPECT_EQ(first.Year(), 1981);

    CalendarTimeline last(1703980800);  // 2023-12-31
    last.NextMonth();
    last.YearUp();
    EXPECT_EQ(last.Month(), 12);
    EXPECT_EQ(last.Year(), 2023);

    // A later current year stays reachable, and the day always fits the month.
    CalendarTimeline later(1781481600);  // 2026-06-15
    EXPECT_EQ(later.LastYear(), 2026);
    later.YearUp();
    EXPECT_EQ(later.Year(), 2026);
    later.YearDown();
    EXPECT_EQ(later.Year(), 2025);
    // February 2015 has no 31st, so the day drops to 28 and the start of the span moves with it.
    later.ShowDay(1422662400);  // 2015-01-31
    later.NextMonth();
    EXPECT_EQ(later.Month(), 2);
    EXPECT_EQ(later.Day(), 28);
    EXPECT_EQ(later.SpanStart(), 1425081600);  // 2015-02-28
}

TEST(CalendarTimeline, CursorRedrawThresholdsFollowTheZoom) {
    CalendarTimeline calendar(k14March2015);
    EXPECT_TRUE(calendar.SetCursorTime(k14March2015 + 1000));
    // A distance of 300 s is still too small for a redraw. The refused 1300 does not become the
    // new reference, or 1301 would be one second away and refused as well.
    EXPECT_FALSE(calendar.SetCursorTime(k14March2015 + 1300));
    EXPECT_TRUE(calendar.SetCursorTime(k14March2015 + 1301));
    calendar.ClickZoom(0, kWidth);
    // In the two-hour span a redraw needs 31 s, counted from the accepted 1301.
    EXPECT_FALSE(calendar.SetCursorTime(k14March2015 + 1331));
    EXPECT_TRUE(calendar.SetCursorTime(k14March2015 + 1332));
    calendar.ClickZoom(0, kWidth);
    // In the 720 s span one second is enough: it takes the cursor from pixel 833 to 835.
    EXPECT_TRUE(calendar.SetCursorTime(k14March2015 + 500));
    EXPECT_EQ(calendar.CursorX(kWidth), kWidth * 500 / 720);
    EXPECT_TRUE(calendar.SetCursorTime(k14March2015 + 501));
    EXPECT_EQ(calendar.CursorX(kWidth), kWidth * 501 / 720);
}
