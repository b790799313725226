#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/RecordingCatalogue.h"

// The arithmetic of the recording calendar: the day shown, the zoom of the
// time line and its span, the bars of the recordings, the marked days and the
// effect of each click. Times are seconds on the entries' scale (wall-clock
// time read as UTC). Pixel arguments are offsets from a strip's left edge.
class CalendarTimeline {
  public:
    static constexpr int kBands = 4;    // CH-01 to CH-04
    static constexpr int kBlocks = 12;  // twelfths of the wider view
    static constexpr int kLabels = 13;
    static constexpr int kFirstYear = 1981;
    static constexpr int kLastYear = 2023;

    // Shows the UTC date of `now`. The year arrows reach at least the year of `now`.
    explicit CalendarTimeline(int64_t now_seconds);

    int Year() const { return year_; }
    int Month() const { return month_; }  // 1-12
    int Day() const { return day_; }
    int Zoom() const { return zoom_; }
    int Block() const { return block_; }
    int ParentBlock() const { return parent_block_; }
    int LastYear() const { return last_year_; }
    int DaysInMonth() const;

    int64_t SpanStart() const;
    int64_t SpanSeconds() const;
    // "2015/03"
    std::string HeaderText() const;
    std::vector<std::string> ScaleLabels() const;

    struct Bar {
        int band;      // 0-3
        int x1, x2;    // pixels from the band's left edge
        size_t entry;  // index into the entries
    };
    std::vector<Bar> Bars(const std::vector<CatalogueEntry>& entries, int band_width) const;
    // Days of the shown month on which a recording starts or ends.
    std::vector<int> MarkedDays(const std::vector<CatalogueEntry>& entries) const;

    void YearUp();
    void YearDown();
    void NextMonth();
    void PreviousMonth();
    void ClickDay(int x, int strip_width);
    void ClickZoom(int x, int strip_width);
    // Shows the day of a time (the zoom stays).
    void ShowDay(int64_t seconds);

    // The time under a point of the time line.
    int64_t TimeAt(int x, int band_width) const;
    // The first entry in list order playing at `t`, or -1.
    static int EntryAt(const std::vector<CatalogueEntry>& entries, int64_t t);

    // Moves the playing-position marker; true when it moved far enough for
    // the zoom to need a redraw.
    bool SetCursorTime(int64_t seconds);
    int64_t CursorTime() const { return cursor_; }
    // Pixel of the marker's centre, or -1 when it lies outside the span.
    int CursorX(int band_width) const;

  private:
    int X(int64_t t, int band_width) const;
    void ClampDay();

    int year_, month_, day_;
    int last_year_;
    int zoom_ = 0;
    int block_ = 1;
    int parent_block_ = 0;
    int64_t cursor_ = -1;
    int64_t drawn_cursor_ = -1;
};
