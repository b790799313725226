/*
 * Draws a month calendar above a time line with one band per channel, and turns mouse input into
 * changes of a single CalendarTimeline, which holds the shown day, the zoom and the cursor.
 * Setters and mouse presses change that state and then call Redraw, which only schedules a
 * repaint; paintEvent later reads the state afresh. Painting and hit-testing share the same
 * rectangle methods, so a click lands on what was drawn. A press steers the view, while a release
 * over the bands looks up a recording and emits PlayRequested.
 */
#include "catalogue/widgets/CDVRCalendarCtrl.h"

#include <algorithm>
#include <ctime>

#include <QMouseEvent>
#include <QPainter>

namespace {

// Sizes in pixels. The header, the strips and the scale have fixed heights; the bands get whatever
// height is left.
constexpr int kHeaderHeight = 30;
constexpr int kArrowWidth = 26;
constexpr int kDayStripHeight = 20;
constexpr int kZoomStripHeight = 14;
constexpr int kScaleHeight = 18;
constexpr int kLabelWidth = 52;
constexpr int kMargin = 4;
constexpr int kMarkerWidth = 25;

QFont Arial(int pixel_height, int weight) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixel_height);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace

// Only a negative now_seconds falls back to the system clock; 0 is taken as a real time.
CDVRCalendarCtrl::CDVRCalendarCtrl(QWidget* parent, int64_t now_seconds)
    : QWidget(parent),
      timeline_(now_seconds >= 0 ? now_seconds : static_cast<int64_t>(std::time(nullptr))) {
    setWindowTitle(QStringLiteral("Calendar Ctrl"));
    // Without tracking, Qt delivers move events only while a button is held, and the pointer would
    // not change shape when hovering over the zoom strip.
    setMouseTracking(true);
    setMinimumSize(320, 160);
}

void CDVRCalendarCtrl::SetEntries(std::vector<CatalogueEntry> entries) {
    entries_ = std::move(entries);
    // Until a recording plays, the calendar opens on the first recording's
    // day rather than on today, which may hold none.
    if (cursor_base_ == 0 && !entries_.empty()) timeline_.ShowDay(entries_.front().start);
    // Runs for an empty list too, so that the old bars and day marks disappear.
    Redraw();
}

void CDVRCalendarCtrl::ShowRecordingDay(int64_t start_seconds) {
    // Must be set before cursor times arrive, because SetCursorTime adds its seconds to it: base
    // 1000 and second 65 put the marker at 1065. A non-zero base also stops SetEntries from
    // changing the shown day.
    cursor_base_ = start_seconds;
    timeline_.ShowDay(start_seconds);
    Redraw();
}

void CDVRCalendarCtrl::SetCursorTime(int64_t second) {
    // Position updates repaint only when the time line returns true.
    if (timeline_.SetCursorTime(cursor_base_ + second)) Redraw();
}

void CDVRCalendarCtrl::Refresh() {
    Redraw();
}

void CDVRCalendarCtrl::SetColours(const QColor& frame, const QColor& bar, const QColor& marker,
                                  const QColor& background) {
    frame_ = frame;
    bar_ = bar;
    marker_ = marker;
    background_ = background;
    Redraw();
}

void CDVRCalendarCtrl::Redraw() {
    // Counts requests rather than paint events, since Qt may merge several update() calls into one
    // paint.
    ++repaints_;
    update();
}

QRect CDVRCalendarCtrl::YearDownRect() const {
    return {0, 0, kArrowWidth, kHeaderHeight};
}
QRect CDVRCalendarCtrl::MonthPreviousRect() const {
    return {kArrowWidth, 0, kArrowWidth, kHeaderHeight};
}
QRect CDVRCalendarCtrl::MonthNextRect() const {
    return {width() - 2 * kArrowWidth, 0, kArrowWidth, kHeaderHeight};
}
QRect CDVRCalendarCtrl::YearUpRect() const {
    return {width() - kArrowWidth, 0, kArrowWidth, kHeaderHeight};
}
QRect CDVRCalendarCtrl::DayStripRect() const {
    return {kLabelWidth, kHeaderHeight, width() - kLabelWidth - kMargin, kDayStripHeight};
}
QRect CDVRCalendarCtrl::ZoomStripRect() const {
    return {kLabelWidth, kHeaderHeight + kDayStripHeight + 2, DayStripRect().width(),
            kZoomStripHeight};
}
QRect CDVRCalendarCtrl::BandsRect() const {
    // QRect::bottom() is the last row inside the rectangle, so + 3 leaves two empty rows. The zoom
    // strip covers rows 52 to 65 and the bands start at 68; in a widget 220 high they get 220 - 68
    // - 18 = 134 rows.
    const int top = ZoomStripRect().bottom() + 3;
    return {kLabelWidth, top, DayStripRect().width(), height() - top - kScaleHeight};
}
QRect CDVRCalendarCtrl::BandRect(int band) const {
    const QRect all = BandsRect();
    // Division rounds down, so a few rows may remain under the last band; they still belong to
    // BandsRect.
    const int h = all.height() / CalendarTimeline::kBands;
    return {all.left(), all.top() + band * h, all.width(), h};
}

void CDVRCalendarCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    PaintHeader(painter);
    PaintDayStrip(painter);
    PaintZoomStrip(painter);
    PaintBands(painter);
    PaintScale(painter);
}

void CDVRCalendarCtrl::PaintHeader(QPainter& painter) {
    painter.setPen(frame_);
    painter.setFont(Arial(14, 300));
    painter.drawText(YearDownRect(), Qt::AlignCenter, QStringLiteral("<<"));
    painter.drawText(MonthPreviousRect(), Qt::AlignCenter, QStringLiteral("<"));
    painter.drawText(MonthNextRect(), Qt::AlignCenter, QStringLiteral(">"));
    painter.drawText(YearUpRect(), Qt::AlignCenter, QStringLiteral(">>"));
    painter.setFont(Arial(24, 400));
    painter.drawText(QRect(0, 0, width(), kHeaderHeight), Qt::AlignCenter,
                     QString::fromStdString(timeline_.HeaderText()));
}

void CDVRCalendarCtrl::PaintDayStrip(QPainter& painter) {
    const QRect strip = DayStripRect();
    const int days = timeline_.DaysInMonth();
    const std::vector<int> marked = timeline_.MarkedDays(entries_);
    painter.setFont(Arial(14, 300));
    for (int day = 1; day <= days; ++day) {
        // Multiplying before dividing spreads the rounding remainder over the cells and ends the
        // last one exactly at the strip's edge. With a width of 584 and 31 days, the first edges
        // are 0, 18 and 37, so the cells are 18 and 19 wide, without gaps.
        const int x1 = strip.left() + (day - 1) * strip.width() / days;
        const int x2 = strip.left() + day * strip.width() / days;
        const QRect cell(x1, strip.top(), x2 - x1, strip.height());
        if (std::find(marked.begin(), marked.end(), day) != marked.end())
            painter.fillRect(cell, marked_day_);
        // Painted after the recording mark and one pixel smaller on each side, so the selected day
        // covers the mark without reaching the cell's edge.
        if (day == timeline_.Day())
            painter.fillRect(cell.adjusted(1, 1, -1, -1), bar_.lighter(150));
        painter.setPen(frame_);
        painter.drawRect(cell);
        painter.drawText(cell, Qt::AlignCenter, QString::number(day));
    }
}

void CDVRCalendarCtrl::PaintZoomStrip(QPainter& painter) {
    const QRect strip = ZoomStripRect();
    painter.setPen(frame_);
    for (int block = 0; block < CalendarTimeline::kBlocks; ++block) {
        const int x1 = strip.left() + block * strip.width() / CalendarTimeline::kBlocks;
        const int x2 = strip.left() + (block + 1) * strip.width() / CalendarTimeline::kBlocks;
        painter.drawRect(QRect(x1, strip.top(), x2 - x1, strip.height()));
    }
}

void CDVRCalendarCtrl::PaintBands(QPainter& painter) {
    painter.setFont(Arial(14, 300));
    for (int band = 0; band < CalendarTimeline::kBands; ++band) {
        const QRect r = BandRect(band);
        painter.setPen(frame_);
        painter.drawRect(r);
        // The caption sits in the margin left of the band, and numbering starts at one: band 0
        // reads CH-01.
        painter.drawText(QRect(0, r.top(), kLabelWidth, r.height()), Qt::AlignCenter,
                         QString::asprintf("CH-%02d", band + 1));
    }
    // Bar positions are offsets from the bands' left edge, computed for the width passed here. A
    // recording too short for the zoom, with x1 equal to x2, is still drawn one pixel wide.
    for (const CalendarTimeline::Bar& bar : timeline_.Bars(entries_, BandsRect().width())) {
        const QRect r = BandRect(bar.band);
        painter.fillRect(
            QRect(r.left() + bar.x1, r.top() + 2, std::max(1, bar.x2 - bar.x1), r.height() - 3),
            bar_);
    }
    const int cursor = timeline_.CursorX(BandsRect().width());
    // A negative position means there is no marker to draw.
    if (cursor < 0) return;
    const QRect all = BandsRect();
    QColor shade = marker_;
    // The marker is painted last and half transparent, so the bars under it stay visible. Its 25
    // pixels reach 12 to either side of the cursor.
    shade.setAlpha(90);
    painter.fillRect(
        QRect(all.left() + cursor - kMarkerWidth / 2, all.top(), kMarkerWidth, all.height()),
        shade);
}

void CDVRCalendarCtrl::PaintScale(QPainter& painter) {
    const QRect bands = BandsRect();
    const std::vector<std::string> labels = timeline_.ScaleLabels();
    painter.setPen(frame_);
    painter.setFont(Arial(14, 300));
    const int last = CalendarTimeline::kLabels - 1;
    for (int i = 0; i <= last; ++i) {
        // The labels are spread over one interval fewer than their number, which puts the first on
        // the left edge and the last on the right edge. Each is centred in a box 80 pixels wide
        // around its x.
        const int x = bands.left() + i * bands.width() / last;
        painter.drawText(QRect(x - 40, bands.bottom() + 2, 80, kScaleHeight), Qt::AlignCenter,
                         QString::fromStdString(labels[static_cast<size_t>(i)]));
    }
}

// Clicks on the strips are passed as an offset from the strip's left edge together with its width,
// so the time line needs no widget coordinates. A press elsewhere returns before the redraw.
void CDVRCalendarCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (YearDownRect().contains(p))
        timeline_.YearDown();
    else if (YearUpRect().contains(p))
        timeline_.YearUp();
    else if (MonthPreviousRect().contains(p))
        timeline_.PreviousMonth();
    else if (MonthNextRect().contains(p))
        timeline_.NextMonth();
    else if (DayStripRect().contains(p))
        timeline_.ClickDay(p.x() - DayStripRect().left(), DayStripRect().width());
    else if (ZoomStripRect().contains(p))
        timeline_.ClickZoom(p.x() - ZoomStripRect().left(), ZoomStripRect().width());
    else
        return;
    Redraw();
}

void CDVRCalendarCtrl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const QRect bands = BandsRect();
    if (!bands.contains(p)) return;
    const int64_t t = timeline_.TimeAt(p.x() - bands.left(), bands.width());
    const int index = CalendarTimeline::EntryAt(entries_, t);
    if (index < 0) return;
    const CatalogueEntry& entry = entries_[static_cast<size_t>(index)];
    // The second is counted from the recording's start: a release at time 3700 on a recording that
    // starts at 3600 asks for second 100.
    emit PlayRequested(entry.row_id, static_cast<int>(t - entry.start));
}

void CDVRCalendarCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!ZoomStripRect().contains(event->position().toPoint())) {
        unsetCursor();
        return;
    }
    // Zooming in, or (from the narrowest zoom) back out to the whole day.
    setCursor(timeline_.Zoom() == 2 ? Qt::SizeHorCursor : Qt::PointingHandCursor);
}
