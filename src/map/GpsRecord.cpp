#include "map/GpsRecord.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "map/AmfRecordWalk.h"

namespace {

constexpr double kTimeZeroBelow = 0.0001;  // GPS times below this are "no time"

// Truncates toward zero, saturating at the int32 range (NaN gives 0).
int32_t ToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void SetNumber(GpsValues& v, std::string_view key, double value) {
    if (key == "lat")
        v.lat = value;
    else if (key == "lon")
        v.lon = value;
    else if (key == "alt")
        v.alt = value;
    else if (key == "speed")
        v.speed = value;
    else if (key == "course")
        v.course = value;
    else if (key == "mode")
        v.mode = value;
    else if (key == "sat_used")
        v.sat_used = ToInt32(value);
    else if (key == "sat_visible")
        v.sat_visible = ToInt32(value);
    else if (key == "time") {
        v.time = value < kTimeZeroBelow ? 0 : ToInt32(value);
        v.time_text = FormatGpsTime(v.time);
    }
}

}  // namespace

int ParseGpsRecord(const uint8_t* data, int length, GpsValues& values) {
    AmfRecordVisitor visitor;
    visitor.number = [&values](std::string_view key, double value) {
        SetNumber(values, key, value);
    };
    visitor.string = [&values](std::string_view key, std::string_view value) {
        if (key == "carInfo") values.car_label.assign(value);
    };
    return WalkAmfRecord(data, length, visitor);
}

std::string FormatGpsTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}
