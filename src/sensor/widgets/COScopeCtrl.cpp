/*
 * Draws a scrolling three-axis graph and handles its mouse input. Samples go straight into the
 * self-locking model, while hover state and repainting are left to the widget's thread through
 * queued calls. Painting reads the model afresh each time: scale, traces, hover line, then legend.
 * Clicks change the model through ScopeModel::HitLegend, and UpdateHover maps the pointer to a
 * sample or a legend tooltip.
 */
#include "sensor/widgets/COScopeCtrl.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "sensor/SensorTexts.h"

namespace {

constexpr int kScaleWidth = 48;    // room for the vertical scale labels
constexpr int kLegendHeight = 30;  // legend band under the plot
constexpr int kMargin = 6;
constexpr double kRangeG = 2.0;  // the plot shows -2 G to +2 G
constexpr int kScaleDecimals = 1;

const QColor kBackground(22, 26, 32);
const QColor kGrid(60, 66, 76);
const QColor kText(220, 224, 230);
const QColor kHidden(110, 114, 120);
const QColor kAxisColours[3] = {QColor(240, 90, 80), QColor(90, 210, 110), QColor(90, 160, 250)};
const int kLegendX[5] = {2, 82, 162, 242, 322};  // inside the click spans of the legend items

}  // namespace

COScopeCtrl::COScopeCtrl(QWidget* parent)
    : QWidget(parent), tooltip_provider_([](ScopeModel::LegendItem item) {
          return ScopeTooltipText(item, "English");
      }) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setMinimumSize(380, 120);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void COScopeCtrl::AddSample(int64_t time_ms, double x, double y, double z, double temperature,
                            double speed) {
    // Done on the caller's thread, which the model's lock allows; the hover fields have no lock
    // and are touched only in the queued call below.
    model_.AddSample(time_ms, x, y, z, temperature, speed);
    // The plot moves under a resting pointer: its text follows the sample now under it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // hover_x_ counts from the plot's left edge and hover_y_ from the widget's top, so
            // only the column is shifted back.
            if (hover_x_ >= 0) UpdateHover(QPoint(PlotRect().left() + hover_x_, hover_y_));
            update();
        },
        Qt::QueuedConnection);
}

void COScopeCtrl::Clear() {
    model_.Clear();
    // Queued like the repaint in AddSample, so this too can be called from another thread.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void COScopeCtrl::SetTooltipProvider(std::function<QString(ScopeModel::LegendItem)> provider) {
    tooltip_provider_ = std::move(provider);
}

void COScopeCtrl::SetUnitsChangedHandler(std::function<void(int, int)> handler) {
    units_changed_ = std::move(handler);
}

// Does not call units_changed_, which reports legend clicks only.
void COScopeCtrl::SetUnits(int speed_unit, int temperature_unit) {
    model_.SetSpeedUnit(speed_unit);
    model_.SetTemperatureUnit(temperature_unit);
    update();
}

QRect COScopeCtrl::PlotRect() const {
    // The lower limit of 10 keeps the plot from becoming empty or negative in a very small widget.
    // At 380 by 120 the plot is 326 by 78.
    return QRect(kScaleWidth, kMargin, std::max(10, width() - kScaleWidth - kMargin),
                 std::max(10, height() - kMargin - kLegendHeight - kMargin));
}

void COScopeCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    QRect plot = PlotRect();
    PaintScale(painter, plot);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintTraces(painter, plot);
    // Antialiasing is on for the traces only; the hover line and legend are drawn after it is
    // switched off.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (hover_x_ >= 0) {
        painter.setPen(QPen(kText, 1, Qt::DashLine));
        painter.drawLine(plot.left() + hover_x_, plot.top(), plot.left() + hover_x_, plot.bottom());
    }
    PaintLegend(painter, plot);
}

void COScopeCtrl::PaintScale(QPainter& painter, const QRect& plot) const {
    painter.setPen(kGrid);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    const double steps[] = {kRangeG, kRangeG / 2, 0, -kRangeG / 2, -kRangeG};
    for (double g : steps) {
        // Maps +2 G to the top row and -2 G to the bottom: in a plot 101 pixels high, 1 G lies (2
        // - 1) / 4 * 100 = 25 pixels below the top. PaintTraces uses the same formula, so the
        // traces agree with the grid lines.
        int y = plot.top() + static_cast<int>((kRangeG - g) / (2 * kRangeG) * (plot.height() - 1));
        painter.setPen(QPen(kGrid, 1, g == 0 ? Qt::SolidLine : Qt::DotLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(kText);
        painter.drawText(QRect(0, y - 8, kScaleWidth - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::asprintf("%.*lfG", kScaleDecimals, g));
    }
}

void COScopeCtrl::PaintTraces(QPainter& painter, const QRect& plot) const {
    // Takes just enough samples to reach the left edge: a width of 326 asks for 326 / 2 + 1 = 164.
    std::vector<ScopeModel::Sample> samples = model_.Recent(plot.width() / kPixelsPerSample + 1);
    if (samples.size() < 2) return;
    auto y_of = [&](double g) {
        // Readings beyond the range run along the plot's edge: 3.5 G is drawn at 2 G.
        double clamped = std::clamp(g, -kRangeG, kRangeG);
        return plot.top() + (kRangeG - clamped) / (2 * kRangeG) * (plot.height() - 1);
    };
    // One-pixel antialiased lines: the raster engine draws them on its fast
    // path, where a wider antialiased pen costs some twenty times as much at
    // every new sample.
    std::vector<QPointF> points(samples.size());
    // The points buffer is shared by the axes; each shown axis overwrites every element before
    // drawing.
    for (int axis = 0; axis < 3; ++axis) {
        if (!model_.AxisShown(axis)) continue;
        for (size_t i = 0; i < samples.size(); ++i) {
            // Positions count back from the newest sample, which sits on the right edge with the
            // one before it 2 pixels to the left. A short history therefore leaves the left side
            // blank.
            double x =
                plot.right() - static_cast<double>(samples.size() - 1 - i) * kPixelsPerSample;
            const ScopeModel::Sample& s = samples[i];
            points[i] = QPointF(x, y_of(axis == 0 ? s.x : axis == 1 ? s.y : s.z));
        }
        QPen pen(kAxisColours[axis], 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
}

void COScopeCtrl::PaintLegend(QPainter& painter, const QRect& plot) const {
    QString texts[5] = {
        QString::fromStdString(model_.AxisText(0)), QString::fromStdString(model_.AxisText(1)),
        QString::fromStdString(model_.AxisText(2)), QString::fromStdString(model_.SpeedText()),
        QString::fromStdString(model_.TemperatureText())};
    int top = plot.bottom() + 4;
    for (int i = 0; i < 5; ++i) {
        QColor colour = i < 3 ? (model_.AxisShown(i) ? kAxisColours[i] : kHidden) : kText;
        painter.setPen(colour);
        painter.drawText(QRect(plot.left() + kLegendX[i], top, 76, kLegendHeight - 8),
                         Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
    }
    if (!hover_text_.isEmpty()) {
        painter.setPen(kText);
        painter.drawText(plot.adjusted(4, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, hover_text_);
    }
}

void COScopeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QRect plot = PlotRect();
    QPoint p = event->position().toPoint();
    ScopeModel::LegendItem item = ScopeModel::HitLegend(p.x() - plot.left(), p.y() - plot.bottom());
    switch (item) {
        case ScopeModel::kAxisX:
        case ScopeModel::kAxisY:
        case ScopeModel::kAxisZ:
            // The three axis items have the values 0 to 2, so the item serves directly as the axis
            // index.
            model_.ToggleAxis(item);
            break;
        case ScopeModel::kSpeedUnit:
            // The setter stores only 0 or 1, so subtracting from 1 switches between them.
            model_.SetSpeedUnit(1 - model_.SpeedUnit());
            break;
        case ScopeModel::kTemperatureUnit:
            model_.SetTemperatureUnit(1 - model_.TemperatureUnit());
            break;
        default:
            // A release outside the legend items changes nothing and needs no repaint.
            return;
    }
    // Called after the model has changed, so the handler receives the new units: a first click on
    // the speed gives (1, 0).
    if ((item == ScopeModel::kSpeedUnit || item == ScopeModel::kTemperatureUnit) && units_changed_)
        units_changed_(model_.SpeedUnit(), model_.TemperatureUnit());
    update();
}

void COScopeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (PlotRect().contains(event->position().toPoint())) emit NextSizeRequested();
}

void COScopeCtrl::mouseMoveEvent(QMouseEvent* event) {
    UpdateHover(event->position().toPoint());
}

void COScopeCtrl::leaveEvent(QEvent*) {
    // With -1 here, the queued update in AddSample does not bring the hover text back after the
    // pointer has left.
    hover_x_ = -1;
    hover_text_.clear();
    update();
}

void COScopeCtrl::UpdateHover(const QPoint& pos) {
    QRect plot = PlotRect();
    if (plot.contains(pos)) {
        hover_x_ = pos.x() - plot.left();
        hover_y_ = pos.y();
        // Inverse of the sample placement in PaintTraces: 5 pixels from the right edge gives 5 / 2
        // = 2 steps back. Where no sample is stored, HoverText returns an empty string, but the
        // dashed line is still drawn.
        int back = (plot.right() - pos.x()) / kPixelsPerSample;
        hover_text_ = QString::fromStdString(model_.HoverText(back));
        setToolTip({});
    } else {
        hover_x_ = -1;
        hover_text_.clear();
        ScopeModel::LegendItem item =
            ScopeModel::HitLegend(pos.x() - plot.left(), pos.y() - plot.bottom());
        // Outside the plot only legend items have a tip; elsewhere, or without a provider, the
        // empty string hides a tip still showing.
        QString tip =
            item == ScopeModel::kNoItem || !tooltip_provider_ ? QString() : tooltip_provider_(item);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(mapToGlobal(pos), tip, this);
    }
    update();
}
