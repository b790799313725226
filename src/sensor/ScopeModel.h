#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The data behind the sensor graph: a fixed ring of G-sensor samples, the
// latest readings shown in the legend, the axis and unit choices, and the
// hit rules of the legend band and the hover line. The widget paints from a
// snapshot of it; the panel's record thread adds samples. All members are
// guarded by the model's lock, so adding and painting are serialised.
class ScopeModel {
  public:
    static constexpr int kRingSize = 22501;  // samples kept, about 37 minutes at ten per second

    struct Sample {
        int64_t time_ms = 0;
        double x = 0, y = 0, z = 0;
    };
    struct Latest {
        int64_t time_ms = 0;
        double x = 0, y = 0, z = 0, temperature = 0, speed = 0;
    };
    // Legend items, in the order they stand on the legend line.
    enum LegendItem {
        kAxisX = 0,
        kAxisY = 1,
        kAxisZ = 2,
        kSpeedUnit = 3,
        kTemperatureUnit = 4,
        kNoItem = -1
    };

    ScopeModel();

    void AddSample(int64_t time_ms, double x, double y, double z, double temperature, double speed);
    void Clear();

    int NewestIndex() const;
    Sample At(int index) const;
    Latest LatestValues() const;
    // Samples from oldest to newest, at most max_count of the newest ones.
    std::vector<Sample> Recent(int max_count) const;
    // The sample `back` steps before the newest, wrapping round the ring;
    // false when the ring holds fewer samples.
    bool SampleBack(int back, Sample* out) const;

    bool AxisShown(int axis) const;
    void ToggleAxis(int axis);
    int SpeedUnit() const;        // 0 km/h, 1 mph
    int TemperatureUnit() const;  // 0 Celsius, 1 Fahrenheit
    void SetSpeedUnit(int unit);
    void SetTemperatureUnit(int unit);

    // Legend texts of the latest values.
    std::string AxisText(int axis) const;
    std::string SpeedText() const;
    std::string TemperatureText() const;

    // Which legend item a release at (dx, dy) hits, both measured from the
    // plot rectangle's bottom-left corner (dy positive downwards). The band
    // runs from 2 pixels above to 30 pixels below the bottom edge.
    static LegendItem HitLegend(int dx, int dy);
    // Text of the hover line for the sample `back` steps before the newest.
    std::string HoverText(int back) const;

  private:
    mutable std::mutex mutex_;  // guards everything below
    std::vector<Sample> ring_;
    int newest_ = -1;
    int count_ = 0;  // samples stored, at most kRingSize
    Latest latest_;
    std::array<bool, 3> axis_shown_{true, true, true};
    int speed_unit_ = 0;
    int temperature_unit_ = 0;
};

// Unit conversions of the legend.
double SpeedInUnit(double kmh, int unit);
double TemperatureInUnit(double celsius, int unit);
