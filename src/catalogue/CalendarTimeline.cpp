/*
 * Keeps the date, zoom level and block a calendar view shows, and converts between UTC times and
 * pixel positions on it. The chosen date, zoom and block fix the visible span, and labels, bars,
 * cursor and click times are all computed from that span's start and length. Clicks and date steps
 * change this state, while recordings are passed in on each call and not stored. Redraws for the
 * moving cursor are limited by remembering where it was last drawn.
 */
#include "catalogue/CalendarTimeline.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t kDaySpan = 86400;
constexpr int64_t kTwoHourSpan = 7200;
constexpr int64_t kTwelveMinuteSpan = 720;
constexpr int kZoomLevels = 3;
// The marker is redrawn once it has moved this far (zoom 0, zoom 1); at
// zoom 2 every move redraws.
constexpr int64_t kRedrawDay = 300;
constexpr int64_t kRedrawTwoHours = 30;

std::tm UtcOf(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Takes the year in full and the month from 1, the inverse of UtcOf; timegm ignores the local time
// zone.
int64_t UtcSeconds(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return static_cast<int64_t>(timegm(&tm));
}

std::string Format(const char* format, int a, int b = 0, int c = 0) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

CalendarTimeline::CalendarTimeline(int64_t now_seconds) {
    const std::tm now = UtcOf(now_seconds);
    year_ = now.tm_year + 1900;
    month_ = now.tm_mon + 1;
    day_ = now.tm_mday;
    // A clock past kLastYear raises the limit, so the current year stays selectable.
    last_year_ = std::max(kLastYear, year_);
}

int CalendarTimeline::DaysInMonth() const {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year_ % 4 == 0 && year_ % 100 != 0) || year_ % 400 == 0;
    return kDays[month_ - 1] + (month_ == 2 && leap ? 1 : 0);
}

int64_t CalendarTimeline::SpanStart() const {
    switch (zoom_) {
        case 1:
            return UtcSeconds(year_, month_, day_, 2 * block_, 0);
        case 2:
            // Blocks start 10 minutes apart but the span lasts 12, so neighbours overlap by two.
            // With parent block 5 and block 7, 70 minutes carry one hour over 10:00, giving 11:10
            // to 11:22.
            return UtcSeconds(year_, month_, day_, (10 * block_ / 60 + 2 * parent_block_) % 24,
                              (10 * block_) % 60);
        default:
            return UtcSeconds(year_, month_, day_, 0, 0);
    }
}

int64_t CalendarTimeline::SpanSeconds() const {
    static constexpr int64_t kSpans[] = {kDaySpan, kTwoHourSpan, kTwelveMinuteSpan};
    return kSpans[zoom_];
}

std::string CalendarTimeline::HeaderText() const {
    return Format("%d/%02d", year_, month_);
}

std::vector<std::string> CalendarTimeline::ScaleLabels() const {
    std::vector<std::string> labels;
    const std::tm start = UtcOf(SpanStart());
    for (int i = 0; i < kLabels; ++i) {
        if (zoom_ == 0) {
            labels.push_back(Format("%02d", 2 * i));
        } else if (zoom_ == 1) {
            // Counting in minutes lets a label pass midnight: 120 minutes after 22:00 is 1440,
            // shown as 00:00.
            const int minutes = start.tm_hour * 60 + start.tm_min + 10 * i;
            labels.push_back(Format("%02d:%02d", minutes / 60 % 24, minutes % 60));
        } else {
            const int minutes = start.tm_hour * 60 + start.tm_min + i;
            labels.push_back(Format("%02d:%02d:%02d", minutes / 60 % 24, minutes % 60, 0));
        }
    }
    return labels;
}

int CalendarTimeline::X(int64_t t, int band_width) const {
    // Multiplies before dividing, as the integer quotient would otherwise be 0 inside the span.
    // Six hours into a day on a 720 pixel band is 21600 * 720 / 86400 = 180.
    return static_cast<int>((t - SpanStart()) * band_width / SpanSeconds());
}

std::vector<CalendarTimeline::Bar> CalendarTimeline::Bars(
    const std::vector<CatalogueEntry>& entries, int band_width) const {
    std::vector<Bar> bars;
    const int64_t span_start = SpanStart();
    const int64_t span_end = span_start + SpanSeconds();
    for (size_t i = 0; i < entries.size(); ++i) {
        const CatalogueEntry& e = entries[i];
        const int64_t end = e.start + e.duration;
        // An entry of zero length lying exactly on the span start is still kept.
        if (e.start >= span_end || (e.start < span_start && end <= span_start)) continue;
        // A channel without a band of its own is drawn in band 0.
        const int band = e.channel >= 0 && e.channel < kBands ? e.channel : 0;
        const int x1 = e.start >= span_start ? X(e.start, band_width) : 0;
        const int x2 = end >= span_end ? band_width : X(end, band_width);
        bars.push_back({band, x1, x2, i});
    }
    return bars;
}

std::vector<int> CalendarTimeline::MarkedDays(const std::vector<CatalogueEntry>& entries) const {
    std::vector<int> days;
    auto mark = [&](int64_t t) {
        const std::tm tm = UtcOf(t);
        if (tm.tm_year + 1900 == year_ && tm.tm_mon + 1 == month_) days.push_back(tm.tm_mday);
    };
    for (const CatalogueEntry& e : entries) {
        mark(e.start);
        mark(e.start + e.duration);
    }
    // unique drops only adjacent duplicates, so the days must be sorted first.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

void CalendarTimeline::YearUp() {
    if (year_ + 1 <= last_year_) ++year_;
    ClampDay();
}

void CalendarTimeline::YearDown() {
    if (year_ - 1 >= kFirstYear) --year_;
    ClampDay();
}

void CalendarTimeline::NextMonth() {
    if (year_ == last_year_ && month_ == 12) return;
    month_ = month_ % 12 + 1;
    ClampDay();
}

void CalendarTimeline::PreviousMonth() {
    if (year_ == kFirstYear && month_ == 1) return;
    month_ = month_ == 1 ? 12 : month_ - 1;
    ClampDay();
}

void CalendarTimeline::ClampDay() {
    // Moving from 31 March to April gives 30; left at 31, timegm would turn the date into 1 May.
    day_ = std::clamp(day_, 1, DaysInMonth());
}

void CalendarTimeline::ClickDay(int x, int strip_width) {
    if (strip_width <= 0) return;
    // With 31 days on 310 pixels, x = 25 gives 2 + 1 = day 3. The clamp catches x at the right
    // edge, which would give day 32.
    day_ = std::clamp(x * DaysInMonth() / strip_width + 1, 1, DaysInMonth());
}

void CalendarTimeline::ClickZoom(int x, int strip_width) {
    if (strip_width <= 0) return;
    // Must run before block_ is overwritten: the finest zoom needs the two-hour block it was
    // opened from.
    parent_block_ = block_;
    zoom_ = (zoom_ + 1) % kZoomLevels;
    block_ = std::clamp(x * kBlocks / strip_width, 0, kBlocks - 1);
}

void CalendarTimeline::ShowDay(int64_t seconds) {
    const std::tm tm = UtcOf(seconds);
    year_ = tm.tm_year + 1900;
    month_ = tm.tm_mon + 1;
    day_ = tm.tm_mday;
}

int64_t CalendarTimeline::TimeAt(int x, int band_width) const {
    if (band_width <= 0) return SpanStart();
    return SpanStart() + static_cast<int64_t>(x) * SpanSeconds() / band_width;
}

int CalendarTimeline::EntryAt(const std::vector<CatalogueEntry>& entries, int64_t t) {
    // Both ends count as inside, so where one recording ends as another starts, the earlier in the
    // list wins.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].start <= t && t <= entries[i].start + entries[i].duration)
            return static_cast<int>(i);
    return -1;
}

bool CalendarTimeline::SetCursorTime(int64_t seconds) {
    cursor_ = seconds;
    // A negative drawn_cursor_ means nothing is drawn yet and forces a redraw.
    const int64_t moved = drawn_cursor_ < 0 ? INT64_MAX : std::llabs(seconds - drawn_cursor_);
    const bool redraw =
        zoom_ == 2 || (zoom_ == 1 && moved > kRedrawTwoHours) || (zoom_ == 0 && moved > kRedrawDay);
    // Updated only on a redraw, so small moves add up: at zoom 1, drawn at 1000, 1030 is skipped
    // and 1031 redraws.
    if (redraw) drawn_cursor_ = seconds;
    return redraw;
}

int CalendarTimeline::CursorX(int band_width) const {
    const int64_t start = SpanStart();
    // -1 means outside the span; a cursor exactly at its end yields band_width.
    if (cursor_ < start || cursor_ > start + SpanSeconds()) return -1;
    return X(cursor_, band_width);
}
