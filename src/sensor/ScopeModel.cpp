/*
 * Stores timed G-sensor samples in a fixed ring and turns them into the texts and hit tests a
 * graph needs. AddSample writes both the ring, read back by methods such as Recent and SampleBack,
 * and the latest reading, which the legend texts convert with the chosen units. Methods that touch
 * the fields lock one non-recursive mutex, so a method already holding it must read fields
 * directly and not call another locking method.
 */
#include "sensor/ScopeModel.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr double kMphPerKmh = 0.62137118;

// Legend band and item bounds, in pixels from the plot's left edge (exclusive).
constexpr int kBandAbove = 2;
constexpr int kBandBelow = 30;
struct ItemSpan {
    int from, to;
};
// The position in this array is the LegendItem value that HitLegend returns, so the order must
// match the enum.
constexpr ItemSpan kItemSpans[] = {{0, 60}, {80, 140}, {160, 220}, {240, 310}, {320, 370}};

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// Unit 0 makes the factor 1 and unit 1 makes it kMphPerKmh, so 100 km/h gives 100 or about 62.14.
double SpeedInUnit(double kmh, int unit) {
    return kmh * (1.0 - (1.0 - kMphPerKmh) * unit);
}

double TemperatureInUnit(double celsius, int unit) {
    return unit ? celsius * 1.8 + 32.0 : celsius;
}

ScopeModel::ScopeModel() : ring_(kRingSize) {}

void ScopeModel::AddSample(int64_t time_ms, double x, double y, double z, double temperature,
                           double speed) {
    std::lock_guard lock(mutex_);
    latest_ = {time_ms, x, y, z, temperature, speed};
    // newest_ starts at -1, so the first sample lands in slot 0; after slot 22500 the index
    // returns to 0 and the oldest sample is overwritten.
    newest_ = (newest_ + 1) % kRingSize;
    ring_[newest_] = {time_ms, x, y, z};
    if (count_ < kRingSize) ++count_;
}

// Empties the ring but leaves latest_ and the axis and unit choices, so the legend keeps its last
// readings.
void ScopeModel::Clear() {
    std::lock_guard lock(mutex_);
    ring_.assign(kRingSize, Sample{});
    newest_ = -1;
    count_ = 0;
}

int ScopeModel::NewestIndex() const {
    std::lock_guard lock(mutex_);
    return newest_;
}

ScopeModel::Sample ScopeModel::At(int index) const {
    std::lock_guard lock(mutex_);
    return ring_[static_cast<size_t>(index) % kRingSize];
}

ScopeModel::Latest ScopeModel::LatestValues() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

std::vector<ScopeModel::Sample> ScopeModel::Recent(int max_count) const {
    std::lock_guard lock(mutex_);
    int n = std::min(max_count, count_);
    std::vector<Sample> out;
    out.reserve(n);
    // Adding kRingSize keeps the index from going negative after a wrap: newest_ 1 and back 3 give
    // slot 22499.
    for (int back = n - 1; back >= 0; --back)
        out.push_back(ring_[(newest_ - back + kRingSize) % kRingSize]);
    return out;
}

bool ScopeModel::SampleBack(int back, Sample* out) const {
    std::lock_guard lock(mutex_);
    if (back < 0 || back >= count_) return false;
    *out = ring_[(newest_ - back + kRingSize) % kRingSize];
    return true;
}

bool ScopeModel::AxisShown(int axis) const {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an axis outside 0 to 2.
    return axis_shown_.at(axis);
}

void ScopeModel::ToggleAxis(int axis) {
    std::lock_guard lock(mutex_);
    axis_shown_.at(axis) = !axis_shown_.at(axis);
}

int ScopeModel::SpeedUnit() const {
    std::lock_guard lock(mutex_);
    return speed_unit_;
}

int ScopeModel::TemperatureUnit() const {
    std::lock_guard lock(mutex_);
    return temperature_unit_;
}

void ScopeModel::SetSpeedUnit(int unit) {
    std::lock_guard lock(mutex_);
    speed_unit_ = unit ? 1 : 0;
}

void ScopeModel::SetTemperatureUnit(int unit) {
    std::lock_guard lock(mutex_);
    temperature_unit_ = unit ? 1 : 0;
}

std::string ScopeModel::AxisText(int axis) const {
    static const char* const kNegative[] = {"X: %2.3f", "Y: %2.3f", "Z: %2.3f"};
    // The extra space stands where the minus sign would be, so the digits line up for either sign.
    static const char* const kPositive[] = {"X:  %2.3f", "Y:  %2.3f", "Z:  %2.3f"};
    std::lock_guard lock(mutex_);
    double value = axis == 0 ? latest_.x : axis == 1 ? latest_.y : latest_.z;
    return Format(value < 0 ? kNegative[axis] : kPositive[axis], value);
}

std::string ScopeModel::SpeedText() const {
    std::lock_guard lock(mutex_);
    return Format("%3.1f ", SpeedInUnit(latest_.speed, speed_unit_)) +
           (speed_unit_ ? "mph" : "km/h");
}

std::string ScopeModel::TemperatureText() const {
    std::lock_guard lock(mutex_);
    return Format("%3.1f ", TemperatureInUnit(latest_.temperature, temperature_unit_)) +
           (temperature_unit_ ? "F" : "C");
}

ScopeModel::LegendItem ScopeModel::HitLegend(int dx, int dy) {
    if (dy < -kBandAbove || dy > kBandBelow) return kNoItem;
    // Both bounds are exclusive: dx 250 lies between 240 and 310 and gives kSpeedUnit, while 60 or
    // 70 hits nothing.
    for (int i = 0; i < 5; ++i)
        if (dx > kItemSpans[i].from && dx < kItemSpans[i].to) return static_cast<LegendItem>(i);
    return kNoItem;
}

std::string ScopeModel::HoverText(int back) const {
    Sample s;
    // No lock is held here because SampleBack takes it and copies the sample out.
    if (!SampleBack(back, &s)) return {};
    // Sample times are instants; the clock shown is the recorder's, local time.
    time_t seconds = static_cast<time_t>(s.time_ms / 1000);
    tm parts{};
    localtime_r(&seconds, &parts);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &parts);
    char text[128];
    std::snprintf(text, sizeof text, "%s:%d x= %2.3f, y = %2.3f, z = %2.3f", clock,
                  static_cast<int>(s.time_ms % 1000), s.x, s.y, s.z);
    return text;
}
