#pragma once

#include <cstdint>
#include <string>

// Current values of the GPS keys. A record updates only the keys it carries,
// with the right AMF0 type; the rest keep their values.
struct GpsValues {
    double mode = 0;
    double lat = 0;  // degrees, WGS-84, north positive
    double lon = 0;  // degrees, WGS-84, east positive
    double alt = 0;
    double speed = 0;
    double course = 0;  // degrees clockwise from north
    int32_t sat_used = 0;
    int32_t sat_visible = 0;
    int32_t time = 0;  // seconds since 1970-01-01 UTC
    std::string car_label =
        "\xE7\xB2\xA4"
        "A.168B";           // UTF-8; replaced by each "carInfo"
    std::string time_text;  // "time" as "YYYY-MM-DD hh:mm:ss" (UTC); "" until a time arrives
};

// Walks one "GPS" record (from its name string on) into the values.
// 0 on success, -1 on a malformed value (values set before it stay set).
int ParseGpsRecord(const uint8_t* data, int length, GpsValues& values);

// "%04d-%02d-%02d %02d:%02d:%02d" of a time in seconds since 1970, UTC.
std::string FormatGpsTime(int64_t seconds);
