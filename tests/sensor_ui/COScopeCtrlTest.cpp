/*
 * Drives the scope widget with simulated mouse input and checks the model, the handler, the signal
 * and the painted pixels. Samples are added directly with AddSample, so no record thread takes
 * part. Click positions are worked out from PlotRect, which depends on the size, so each test
 * resizes and shows the widget first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "platform/MessageTarget.h"
#include "sensor/widgets/COScopeCtrl.h"

namespace {

// A point in the legend row, 10 pixels below the plot; dx counts from the plot's left edge and
// picks the entry.
QPoint LegendPoint(const COScopeCtrl& scope, int dx) {
    return {scope.PlotRect().left() + dx, scope.PlotRect().bottom() + 10};
}

}  // namespace

TEST(COScopeCtrl, LegendClicksSwitchUnitsAndAxes) {
    COScopeCtrl scope;
    scope.resize(600, 200);
    scope.show();
    // Starting at -1 tells a handler that was never called from one that reported unit 0.
    int speed_unit = -1, temperature_unit = -1;
    scope.SetUnitsChangedHandler([&](int s, int t) {
        speed_unit = s;
        temperature_unit = t;
    });
    scope.AddSample(0, 0.5, 0, 0, 25, 100);
    QTest::mouseClick(&scope, Qt::LeftButton, {}, LegendPoint(scope, 270));
    EXPECT_EQ(speed_unit, 1);
    // The sample's last argument, 100 km/h, must read as 100 * 0.6214 = 62.1 mph after the switch.
    EXPECT_EQ(scope.Model().SpeedText(), "62.1 mph");
    QTest::mouseClick(&scope, Qt::LeftButton, {}, LegendPoint(scope, 340));
    EXPECT_EQ(temperature_unit, 1);
    QTest::mouseClick(&scope, Qt::LeftButton, {}, LegendPoint(scope, 100));
    EXPECT_FALSE(scope.Model().AxisShown(1));
    EXPECT_TRUE(scope.Model().AxisShown(0));
}

TEST(COScopeCtrl, DoubleClickAsksForPanelSizeAndHoverShowsSample) {
    COScopeCtrl scope;
    QSignalSpy asks(&scope, &COScopeCtrl::NextSizeRequested);
    scope.resize(600, 200);
    scope.show();
    for (int i = 0; i < 10; ++i) scope.AddSample(1000 * i, 0.1 * i, 0, 1, 0, 0);
    QRect plot = scope.PlotRect();
    QTest::mouseDClick(&scope, Qt::LeftButton, {}, plot.center());
    // QTest's double click also sends ordinary presses and releases; these must not ask for a size
    // of their own.
    EXPECT_EQ(asks.count(), 1);

    // Two samples back from the right edge is the sample of second 7.
    QTest::mouseMove(&scope,
                     QPoint(plot.right() - 2 * COScopeCtrl::kPixelsPerSample, plot.center().y()));
    EXPECT_EQ(scope.HoverText(), "00:00:07:0 x= 0.700, y = 0.000, z = 1.000");

    // The traces are painted: the plot is not a single colour.
    QImage image = scope.grab().toImage();
    // One pixel near the top left corner serves as the background; the scan then covers the last
    // 20 columns, where the newest samples are drawn, and stops at the first pixel that differs.
    QRgb background = image.pixel(plot.left() + 5, plot.top() + 5);
    bool painted = false;
    for (int x = plot.right() - 20; x <= plot.right() && !painted; ++x)
        for (int y = plot.top(); y <= plot.bottom() && !painted; ++y)
            painted = image.pixel(x, y) != background;
    EXPECT_TRUE(painted);
}

int main(int argc, char** argv) {
    // Qt needs the application object before any widget is made, and it must outlive the tests.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
