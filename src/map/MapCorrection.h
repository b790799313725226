#pragma once

#include <cstdint>

#include "app/Settings.h"

// A position in degrees.
struct GeoPosition {
    double lat = 0;
    double lon = 0;
};

// Constants of the Krasovsky ellipsoid used by the offset datums of Chinese road maps.
struct DatumConstants {
    static constexpr double kPi = 3.141592653589793;
    static constexpr double kA = 6378245.0;                    // semi-major axis, m
    static constexpr double kEe = 0.006693421622965943;        // first eccentricity squared
    static constexpr double kAOneMinusEe = 6335552.717000426;  // a * (1 - ee)
    static constexpr double kXPi = 52.35987755982988;          // pi * 3000 / 180
};

// WGS-84 to GCJ-02; positions outside China's bounds are returned unchanged.
GeoPosition WgsToGcj(GeoPosition wgs);
// GCJ-02 to BD-09.
GeoPosition GcjToBd(GeoPosition gcj);

// The position to draw and store for a WGS-84 position on the map of
// map_type. Unchanged when the page's offset flag or the offset setting is 0;
// for an unknown map type, previous (the caller's last result) stays in force.
GeoPosition CorrectPosition(GeoPosition wgs, int map_type, int16_t page_offset, int offset_setting,
                            GeoPosition previous);
