/*
 * Checks sensor display logic without a window: a ring of samples with the texts and mouse hits
 * drawn from it, and the save choice that is packed into one integer and turned into file names.
 * Each test builds its own object, so no state passes between tests. Within a test the order
 * matters, since later checks build on samples, units or ticks set earlier.
 */
#include <gtest/gtest.h>

#include "sensor/SaveChoice.h"
#include "sensor/ScopeModel.h"

TEST(ScopeModel, RingOverwritesOldestAfterFullTurn) {
    ScopeModel model;
    EXPECT_EQ(model.NewestIndex(), -1);
    // The loop adds one sample more than the ring holds, and each sample's time is its own number,
    // so time_ms tells which one a slot now holds. Sample 0 is gone and sample 1 is the oldest
    // left.
    for (int i = 0; i <= ScopeModel::kRingSize; ++i) model.AddSample(i, i, 0, 0, 0, 0);
    // The 22,502nd sample lands on index 0, where the first one was.
    EXPECT_EQ(model.NewestIndex(), 0);
    EXPECT_EQ(model.At(0).time_ms, ScopeModel::kRingSize);
    EXPECT_EQ(model.At(1).time_ms, 1);
    ScopeModel::Sample oldest;
    ASSERT_TRUE(model.SampleBack(ScopeModel::kRingSize - 1, &oldest));
    EXPECT_EQ(oldest.time_ms, 1);
    // Steps back run from 0 to kRingSize - 1; one more would come round to the newest sample
    // again.
    EXPECT_FALSE(model.SampleBack(ScopeModel::kRingSize, &oldest));

    model.Clear();
    EXPECT_EQ(model.NewestIndex(), -1);
    EXPECT_TRUE(model.Recent(10).empty());
    // Slot 0 held time kRingSize before, so clearing must wipe the samples as well as the index.
    EXPECT_EQ(model.At(0).time_ms, 0);
}

TEST(ScopeModel, LegendTextsAndUnits) {
    ScopeModel model;
    // The arguments are time, three axes, temperature, then speed. Units change only the text: 25
    // C gives 25 * 1.8 + 32 = 77.0 F.
    model.AddSample(0, -0.5, 0.5, 1.01, 25, 100);
    EXPECT_EQ(model.AxisText(0), "X: -0.500");
    EXPECT_EQ(model.AxisText(1), "Y:  0.500");
    EXPECT_EQ(model.AxisText(2), "Z:  1.010");
    EXPECT_EQ(model.SpeedText(), "100.0 km/h");
    EXPECT_EQ(model.TemperatureText(), "25.0 C");
    model.SetSpeedUnit(1);
    model.SetTemperatureUnit(1);
    EXPECT_EQ(model.SpeedText(), "62.1 mph");
    EXPECT_EQ(model.TemperatureText(), "77.0 F");
}

// Pairs of points sit on either side of an edge: dy -2 and 30 still hit, -3 and 31 miss; dx 369
// hits, 370 misses.
TEST(ScopeModel, LegendBandHits) {
    struct Case {
        int dx, dy;
        ScopeModel::LegendItem item;
    } cases[] = {
        {30, 10, ScopeModel::kAxisX},           {0, 10, ScopeModel::kNoItem},
        {60, 10, ScopeModel::kNoItem},          {100, -2, ScopeModel::kAxisY},
        {100, -3, ScopeModel::kNoItem},         {200, 30, ScopeModel::kAxisZ},
        {200, 31, ScopeModel::kNoItem},         {300, 5, ScopeModel::kSpeedUnit},
        {369, 5, ScopeModel::kTemperatureUnit}, {370, 5, ScopeModel::kNoItem},
        {230, 5, ScopeModel::kNoItem},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScopeModel::HitLegend(c.dx, c.dy), c.item) << c.dx << "," << c.dy;
}

TEST(ScopeModel, HoverTextCountsBackFromNewest) {
    ScopeModel model;
    // Times are milliseconds since midnight here. One step back from the newest is this first
    // sample; two steps pass the start and give an empty text.
    model.AddSample(((12 * 60 + 34) * 60 + 56) * 1000LL + 250, 0.12, -0.05, 1.01, 0, 0);
    model.AddSample(((12 * 60 + 34) * 60 + 57) * 1000LL, 0, 0, 0, 0, 0);
    EXPECT_EQ(model.HoverText(1), "12:34:56:250 x= 0.120, y = -0.050, z = 1.010");
    EXPECT_EQ(model.HoverText(2), "");
}

TEST(SaveChoice, EncodingAndNameField) {
    SaveChoice choice;
    choice.remember = true;
    choice.channels[0] = choice.channels[2] = true;
    // Bit 0 is "remember" and channels[i] sits at bit i + 2, so the value is 1 + 4 + 16 = 21.
    // Sidecars are on here yet add no bit: only leaving them out is stored.
    EXPECT_EQ(choice.Encode(), 1 | (1 << 2) | (1 << 4));
    SaveChoice back = SaveChoice::Decode(choice.Encode());
    EXPECT_EQ(back.Encode(), choice.Encode());
    // Channel numbers count from 1 while the array counts from 0.
    EXPECT_EQ(back.ChosenChannels(), (std::vector<int>{1, 3}));
    // Without "remember" the boxes open unticked.
    EXPECT_FALSE(SaveChoice::Initial(choice.Encode() & ~1).AnyChannel());
    EXPECT_TRUE(SaveChoice::Initial(choice.Encode()).channels[2]);
    // The evidence files stay on for every value stored before they existed,
    // and leaving them out is kept even when the channels are not remembered.
    EXPECT_TRUE(back.sidecars);
    choice.sidecars = false;
    EXPECT_FALSE(SaveChoice::Initial(choice.Encode() & ~1).sidecars);
    choice.sidecars = true;

    // Several names are each quoted and followed by a space; a single name stands bare, and no
    // channel gives an empty field.
    EXPECT_EQ(SaveNameField(choice, "20261230_101500_", ".avi"),
              "\"20261230_101500_01.avi\" \"20261230_101500_03.avi\" ");
    choice.channels[0] = false;
    EXPECT_EQ(SaveNameField(choice, "A_", ".avi"), "A_03.avi");
    choice.channels[2] = false;
    EXPECT_EQ(SaveNameField(choice, "A_", ".avi"), "");
}
