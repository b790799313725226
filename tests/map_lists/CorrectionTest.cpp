/*
 * Checks the map coordinate conversions at three levels: the formulas against fixed reference
 * values, the rules in CorrectPosition that choose which formulas apply, and the command-line tool
 * that prints the result as JSON. The rule and tool tests take their expected values from WgsToGcj
 * and GcjToBd, so they rely on the reference test to vouch for the formulas.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/TestSupport.h"
#include "map/MapCorrection.h"

namespace {

// In degrees; about a tenth of a millimetre on the ground.
constexpr double kExact = 1e-9;

void ExpectNear(GeoPosition got, GeoPosition want, double tolerance) {
    EXPECT_NEAR(got.lat, want.lat, tolerance);
    EXPECT_NEAR(got.lon, want.lon, tolerance);
}

}  // namespace

TEST(MapCorrection, PublishedReferencePoints) {
    // Tiananmen: the widely published WGS-84 -> GCJ-02 -> BD-09 values.
    ExpectNear(WgsToGcj({39.915, 116.404}), {39.91640428150164, 116.41024449916938}, kExact);
    // Starts from the same raw point rather than the result above, so an error in one conversion
    // can't hide in or spread to the other.
    ExpectNear(GcjToBd({39.915, 116.404}), {39.92133699351021, 116.41036949371029}, kExact);
}

TEST(MapCorrection, CorrectPositionRules) {
    // Differs from the other expected results, so the unknown-map row can only pass if this value
    // is handed back.
    const GeoPosition previous{1.5, 2.5};
    struct Case {
        const char* name;
        GeoPosition in;
        int map;
        int16_t page_offset;
        int setting;
        GeoPosition want;
    };
    const GeoPosition gz = WgsToGcj({23.5, 113.5});
    // In the zero rows one coordinate close to 0, of either sign, is enough to turn the whole
    // position into 0,0, even with the other at 23.5 or 113.5.
    const Case cases[] = {
        {"setting off passes through", {23.5, 113.5}, kMapGoogle, 1, 0, {23.5, 113.5}},
        {"setting off passes zero through", {0, 0}, kMapBaidu, 1, 0, {0, 0}},
        {"page flag off passes through", {23.5, 113.5}, kMapBing, 0, 1, {23.5, 113.5}},
        {"google converts", {23.5, 113.5}, kMapGoogle, 1, 1, gz},
        {"bing converts", {23.5, 113.5}, kMapBing, 1, 1, gz},
        {"baidu converts twice", {23.5, 113.5}, kMapBaidu, 1, 1, GcjToBd(gz)},
        {"zero rule on google", {23.5, 0.0005}, kMapGoogle, 1, 1, {0, 0}},
        {"zero rule on baidu", {-0.0009, 113.5}, kMapBaidu, 1, 1, {0, 0}},
        {"leaflet has no zero rule", {23.5, 0.0005}, kMapOsm, 1, 1, {23.5, 0.0005}},
        {"unknown map keeps the previous result", {23.5, 113.5}, 7, 1, 1, previous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tolerance 0 demands equal doubles, which works because both sides run the same
        // conversions on the same input.
        ExpectNear(CorrectPosition(c.in, c.map, c.page_offset, c.setting, previous), c.want, 0);
    }
    // The size of the shift near Guangzhou.
    EXPECT_NEAR(gz.lon - 113.5, 0.00533, 1e-5);
    // Negative means south: at this latitude the two shifts come to roughly 540 m east and 290 m
    // south.
    EXPECT_NEAR(gz.lat - 23.5, -0.00259, 1e-5);
}

TEST(MapCorrection, ChinaBoundsAreExclusive) {
    const GeoPosition east{35, 140};
    ExpectNear(WgsToGcj(east), east, 0);
    // Outside the bounds only the first conversion is skipped; Baidu's second step still applies.
    // The next check makes sure that step really moves the point, or this one would prove nothing.
    ExpectNear(CorrectPosition(east, kMapBaidu, 1, 1, {}), GcjToBd(east), 0);
    EXPECT_NE(GcjToBd(east).lon, east.lon);
    struct Edge {
        GeoPosition p;
        bool converted;
    };
    // Pairs one ten-thousandth of a degree apart around the four limits. The inner value of each
    // pair, such as 72.004, is still converted.
    const Edge edges[] = {
        {{35, 72.004}, true},    {{35, 72.0039}, false},  {{35, 137.8347}, true},
        {{35, 137.8348}, false}, {{0.8293, 110}, true},   {{0.8292, 110}, false},
        {{55.8271, 110}, true},  {{55.8272, 110}, false},
    };
    for (const Edge& e : edges) {
        const GeoPosition out = WgsToGcj(e.p);
        // Exact comparison is enough, as a point outside comes back unchanged; a shift in either
        // coordinate counts as converted.
        EXPECT_EQ(out.lat != e.p.lat || out.lon != e.p.lon, e.converted)
            << e.p.lat << "," << e.p.lon;
    }
}

TEST(CorrectTool, PrintsTheCorrectedPositionAtFullPrecision) {
    const std::string tool = (testsupport::BuildDir() / "varrow-tool").string();
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(
                  tool + " correct --map 0 --offset 1 --page-offset 1 39.915 116.404", &out),
              0);
    const auto json = nlohmann::json::parse(out);
    const GeoPosition want = WgsToGcj({39.915, 116.404});
    // Compared without tolerance, so the tool must print enough digits for the double to survive
    // the trip through text.
    EXPECT_EQ(json["lat"].get<double>(), want.lat);
    EXPECT_EQ(json["lon"].get<double>(), want.lon);

    // The bare -- ends the options, so that -33.5 and -70.25 are read as coordinates.
    ASSERT_EQ(testsupport::RunCommand(tool + " correct --map 1 --offset 0 -- -33.5 -70.25", &out),
              0);
    EXPECT_EQ(nlohmann::json::parse(out), (nlohmann::json{{"lat", -33.5}, {"lon", -70.25}}));

    // An unknown map number and a missing coordinate must both end with status 1.
    EXPECT_EQ(testsupport::RunCommand(tool + " correct --map 9 1 2 2>/dev/null", &out), 1);
    EXPECT_EQ(testsupport::RunCommand(tool + " correct 1 2>/dev/null", &out), 1);
}
