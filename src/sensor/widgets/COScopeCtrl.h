#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "sensor/ScopeModel.h"

// The sensor graph: the X, Y and Z traces of the G-sensor over playback time,
// newest at the right edge, with a legend line of the latest values. Clicks on
// the legend show or hide an axis or switch a unit; hovering over the plot
// shows the sample under the pointer; a double click asks the main window for
// the next sensor-panel size. AddSample may be called from any thread.
class COScopeCtrl : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPixelsPerSample = 2;

    explicit COScopeCtrl(QWidget* parent = nullptr);

    void AddSample(int64_t time_ms, double x, double y, double z, double temperature, double speed);
    void Clear();

    ScopeModel& Model() { return model_; }
    // Tooltip of a legend item in the current language.
    void SetTooltipProvider(std::function<QString(ScopeModel::LegendItem)> provider);
    // Called after a legend click switched a unit (speed unit, temperature unit).
    void SetUnitsChangedHandler(std::function<void(int, int)> handler);
    void SetUnits(int speed_unit, int temperature_unit);

    QRect PlotRect() const;
    QString HoverText() const { return hover_text_; }

  signals:
    // A double click on the plot: the next sensor-panel size.
    void NextSizeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void PaintScale(QPainter& painter, const QRect& plot) const;
    void PaintTraces(QPainter& painter, const QRect& plot) const;
    void PaintLegend(QPainter& painter, const QRect& plot) const;
    void UpdateHover(const QPoint& pos);

    ScopeModel model_;
    std::function<QString(ScopeModel::LegendItem)> tooltip_provider_;
    std::function<void(int, int)> units_changed_;
    int hover_x_ = -1;  // pointer column inside the plot, -1 when not tracking
    int hover_y_ = 0;
    QString hover_text_;
};
