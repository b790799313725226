/*
 * Shifts WGS-84 positions onto the datum the page's map is drawn in. CorrectPosition picks the
 * conversion by map type; for Baidu a position goes through WgsToGcj and then GcjToBd, in that
 * order, because the second shift is defined on the result of the first. Nothing is remembered
 * between calls, so the caller passes its last result back in.
 */
#include "map/MapCorrection.h"

#include <cmath>

namespace {

using C = DatumConstants;

// China's bounds for the GCJ-02 offset, exclusive.
constexpr double kChinaMinLon = 72.004;
constexpr double kChinaMaxLon = 137.8347;
constexpr double kChinaMinLat = 0.8293;
constexpr double kChinaMaxLat = 55.8271;
// Positions this near the equator or the prime meridian are "no fix".
constexpr double kNoFix = 0.001;

bool OutsideChina(GeoPosition p) {
    return p.lon < kChinaMinLon || p.lon > kChinaMaxLon || p.lat < kChinaMinLat ||
           p.lat > kChinaMaxLat;
}

// One coordinate near zero is enough: latitude 0.0005 with longitude 100 counts as no fix.
bool NearZero(GeoPosition p) {
    return (p.lat > -kNoFix && p.lat < kNoFix) || (p.lon > -kNoFix && p.lon < kNoFix);
}

double WaveX(double x) {
    return (20.0 * std::sin(6.0 * x * C::kPi) + 20.0 * std::sin(2.0 * x * C::kPi)) * 2.0 / 3.0;
}

double OffsetLat(double x, double y) {
    double d =
        -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    d += WaveX(x);
    d += (20.0 * std::sin(y * C::kPi) + 40.0 * std::sin(y / 3.0 * C::kPi)) * 2.0 / 3.0;
    d += (160.0 * std::sin(y / 12.0 * C::kPi) + 320.0 * std::sin(y * C::kPi / 30.0)) * 2.0 / 3.0;
    return d;
}

double OffsetLon(double x, double y) {
    double d = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    d += WaveX(x);
    d += (20.0 * std::sin(x * C::kPi) + 40.0 * std::sin(x / 3.0 * C::kPi)) * 2.0 / 3.0;
    d += (150.0 * std::sin(x / 12.0 * C::kPi) + 300.0 * std::sin(x / 30.0 * C::kPi)) * 2.0 / 3.0;
    return d;
}

}  // namespace

GeoPosition WgsToGcj(GeoPosition wgs) {
    if (OutsideChina(wgs)) return wgs;
    // The offset series are centred on 105 E, 35 N, so x and y are degrees from that point.
    const double x = wgs.lon - 105.0;
    const double y = wgs.lat - 35.0;
    const double rad_lat = wgs.lat / 180.0 * C::kPi;
    const double s = std::sin(rad_lat);
    const double magic = 1.0 - C::kEe * s * s;
    const double sqrt_magic = std::sqrt(magic);
    // Turns metres north into degrees by dividing by the ellipsoid's meridian radius at this
    // latitude.
    const double d_lat =
        OffsetLat(x, y) * 180.0 / ((C::kAOneMinusEe / (magic * sqrt_magic)) * C::kPi);
    // The radius of the parallel shrinks with the cosine of the latitude, so the same metres give
    // more degrees further north.
    const double d_lon =
        OffsetLon(x, y) * 180.0 / ((C::kA / sqrt_magic) * std::cos(rad_lat) * C::kPi);
    return {wgs.lat + d_lat, wgs.lon + d_lon};
}

GeoPosition GcjToBd(GeoPosition gcj) {
    const double x = gcj.lon;
    const double y = gcj.lat;
    const double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(y * C::kXPi);
    const double theta = std::atan2(y, x) + 0.000003 * std::cos(x * C::kXPi);
    // theta is measured from the longitude axis, so the sine gives the latitude and the cosine the
    // longitude.
    return {z * std::sin(theta) + 0.006, z * std::cos(theta) + 0.0065};
}

GeoPosition CorrectPosition(GeoPosition wgs, int map_type, int16_t page_offset, int offset_setting,
                            GeoPosition previous) {
    if (page_offset == 0 || offset_setting == 0) return wgs;
    switch (map_type) {
        case kMapGoogle:
        case kMapBing:
            // A missing fix becomes exactly (0, 0).
            return NearZero(wgs) ? GeoPosition{} : WgsToGcj(wgs);
        case kMapBaidu:
            return NearZero(wgs) ? GeoPosition{} : GcjToBd(WgsToGcj(wgs));
        case kMapOsm:
            return wgs;
        default:
            return previous;
    }
}
