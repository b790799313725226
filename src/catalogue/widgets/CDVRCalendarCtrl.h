#pragma once

#include <vector>

#include <QColor>
#include <QRect>
#include <QWidget>

#include "catalogue/CalendarTimeline.h"

// Month calendar with a time line: one band per channel 1 to 4 with a bar
// for every listed recording, the recording days marked on the day strip,
// zoom from a day to two hours to twelve minutes, and a marker at the
// playing position. A click on a bar asks (PlayRequested) to play from there.
class CDVRCalendarCtrl : public QWidget {
    Q_OBJECT
  public:
    explicit CDVRCalendarCtrl(QWidget* parent = nullptr, int64_t now_seconds = -1);

    // Replaces the recordings (one entry per list row, in list order); while
    // no recording plays, shows the day of the first.
    void SetEntries(std::vector<CatalogueEntry> entries);
    // Shows the day of a recording that starts playing; its start is the base
    // of the cursor times that follow.
    void ShowRecordingDay(int64_t start_seconds);
    // Moves the playing-position marker to a second of the playing recording.
    void SetCursorTime(int64_t second);
    void Refresh();
    void SetColours(const QColor& frame, const QColor& bar, const QColor& marker,
                    const QColor& background);

    const CalendarTimeline& Timeline() const { return timeline_; }
    const std::vector<CatalogueEntry>& Entries() const { return entries_; }
    int Repaints() const { return repaints_; }

    // Geometry, for the owner's layout and for tests.
    QRect YearDownRect() const;
    QRect YearUpRect() const;
    QRect MonthPreviousRect() const;
    QRect MonthNextRect() const;
    QRect DayStripRect() const;
    QRect ZoomStripRect() const;
    QRect BandsRect() const;
    QRect BandRect(int band) const;

    QSize sizeHint() const override { return {640, 220}; }

  signals:
    // A click on a bar: play the entry's list row from a second into it.
    void PlayRequested(quint64 row_id, int second);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void PaintHeader(class QPainter& painter);
    void PaintDayStrip(QPainter& painter);
    void PaintZoomStrip(QPainter& painter);
    void PaintBands(QPainter& painter);
    void PaintScale(QPainter& painter);
    void Redraw();

    CalendarTimeline timeline_;
    std::vector<CatalogueEntry> entries_;
    int64_t cursor_base_ = 0;
    QColor frame_{60, 60, 60};
    QColor bar_{70, 130, 200};
    QColor marker_{220, 60, 40};
    QColor background_{236, 240, 244};
    QColor marked_day_{250, 200, 90};
    int repaints_ = 0;
};
