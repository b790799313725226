#include <gtest/gtest.h>

#include "map/ACGPSDataList.h"

namespace {

class FailingGrowth : public ACGPSDataList {
  protected:
    GpsPoint* AllocatePoints(int32_t) override { return nullptr; }
};

// Points i at (i, 2i), time 1000 + i.
void Fill(ACGPSDataList& list, int n) {
    for (int i = 0; i < n; ++i) list.Add(1000 + i, i, 2.0 * i);
}

}  // namespace

TEST(ACGPSDataList, GrowsAtTheTenThousandFirstPointAndKeepsEveryPoint) {
    ACGPSDataList list;
    Fill(list, 10000);
    EXPECT_EQ(list.Capacity(), 10000);
    EXPECT_EQ(list.Add(-1, 0, 0), 1);
    EXPECT_EQ(list.Capacity(), 20000);
    EXPECT_EQ(list.Count(), 10001);
    for (int i = 0; i < 10000; ++i) {
        const GpsPoint p = list.At(i);
        ASSERT_EQ(p.time, 1000 + i);
        ASSERT_EQ(p.longitude, 2.0 * i);
    }
    EXPECT_EQ(list.At(10000).time, -1);
}

TEST(ACGPSDataList, FailedGrowthDropsThePointAndKeepsTheList) {
    FailingGrowth list;
    Fill(list, 10000);
    EXPECT_EQ(list.Add(5, 1, 1), 0);
    EXPECT_EQ(list.Count(), 10000);
    EXPECT_EQ(list.Capacity(), 10000);
    EXPECT_EQ(list.At(9999).time, 1000 + 9999);
}

TEST(ACGPSDataList, NextWalksTheCursorUntilResetCursor) {
    ACGPSDataList list;
    Fill(list, 2);
    int64_t t;
    double lat, lon;
    ASSERT_EQ(list.Next(&t, &lat, &lon), 1);
    EXPECT_EQ(t, 1000);
    ASSERT_EQ(list.Next(&t, &lat, &lon), 1);
    EXPECT_EQ(lon, 2.0);
    EXPECT_EQ(list.Next(&t, &lat, &lon), 0);
    EXPECT_EQ(list.Cursor(), 2);
    list.ResetCursor();
    EXPECT_EQ(list.Cursor(), 0);
}

TEST(ACGPSDataList, FindIndexSearchesOutwardFromTheLastFoundIndex) {
    ACGPSDataList list;
    Fill(list, 1000);
    list.Add(1, 5, 10);  // index 1000 repeats point 5
    struct Step {
        double lat, lon;
        int32_t expected;
    };
    // Each step starts where the previous one ended.
    const Step steps[] = {
        {900, 1800, 900},  // far ahead
        {899, 1798, 899},  // behind, next to the last index
        {5, 10, 1000},     // a repeat: the side after the last index, nearer, wins
        {3, 6, 3},         // far behind (a seek back) is still found
        {0.5, 1, 3},       // no match: the last index stays
        {4, 8, 4},
    };
    for (const Step& s : steps) EXPECT_EQ(list.FindIndex(s.lat, s.lon), s.expected) << s.lat;
}

TEST(ACGPSDataList, FindIndexOnAnEmptyListReturnsTheStart) {
    ACGPSDataList list;
    EXPECT_EQ(list.FindIndex(1, 1), 0);
}

TEST(ACGPSDataList, NearestPrefersTheEarliestOfEqualPoints) {
    ACGPSDataList list;
    EXPECT_FALSE(list.Nearest(1, 1).has_value());
    list.Add(10, 22.0, 113.0);
    list.Add(20, 22.1, 113.0);
    list.Add(30, 22.3, 113.0);  // as near to 22.2 as point 20
    list.Add(40, 22.3, 113.0);
    EXPECT_EQ(list.Nearest(22.2, 113.0), 20);
    EXPECT_EQ(list.Nearest(22.29, 113.0), 30);
    EXPECT_EQ(list.Nearest(-90, -180), 10);  // 270 or more away from all: point 0
}
