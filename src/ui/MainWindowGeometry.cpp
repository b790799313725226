/*
 * Turns a window size and the panel steps into rectangles, without touching a widget. The body
 * between the top and bottom bars is split from the left: the side panel takes its width first,
 * then the sensor panel takes its height from the bottom, and the video layout gets what remains.
 * Both bars are laid out by a running x that each control advances.
 */
#include "ui/MainWindowGeometry.h"

#include <algorithm>

#include "ui/PlaybackControls.h"

namespace {

constexpr int kSideWidths[] = {440, 600, 780};     // side-panel steps 1 to 3
constexpr int kSensorHeights[] = {170, 250, 340};  // sensor-panel steps 1 to 3
constexpr int kGap = 4;
constexpr int kButton = 40;
constexpr int kButtonHeight = 36;
constexpr int kTextButton = 96;
constexpr int kIconButton = 36;
constexpr int kBarButtonHeight = 32;

// Turns a step into an index of the tables above, limiting it first: 0 gives index 0 and 7 gives
// index 2.
int Step(int step) {
    return std::clamp(step, 1, MainWindowGeometry::kMaxStep) - 1;
}

void PlaceTopBar(MainWindowGeometry& g, int width) {
    int x = 240;  // after the title
    for (int id : {ctl::kOpenFile, ctl::kMap, ctl::kVideo, ctl::kLanguage, ctl::kHelp}) {
        g.controls[id] = QRect(x, 6, kTextButton, kBarButtonHeight);
        x += kTextButton + kGap;
    }
    for (int id : {ctl::kSetting, ctl::kFold, ctl::kWiden, ctl::kNarrow}) {
        g.controls[id] = QRect(x, 6, kIconButton, kBarButtonHeight);
        x += kIconButton + kGap;
    }
    // The window buttons run from the right edge inwards, so close comes first. At width 1000, x
    // starts at 995 and the three land at 957, 919 and 881.
    x = width - MainWindowGeometry::kBorder;
    for (int id : {ctl::kClose, ctl::kMaximise, ctl::kMinimise}) {
        x -= kIconButton + 2;
        g.controls[id] = QRect(x, 6, kIconButton, kBarButtonHeight);
    }
}

void PlaceBottomBar(MainWindowGeometry& g, int body_bottom, int width) {
    int x = MainWindowGeometry::kBorder + kGap;
    const int y = body_bottom + 12;
    for (int id : {ctl::kStop, ctl::kReverse, ctl::kPlay, ctl::kStep, ctl::kSecondPlay}) {
        g.controls[id] = QRect(x, y, kButton, kButtonHeight);
        x += kButton + kGap;
    }
    g.speed_label = QRect(x + 8, y - 3, 60, 15);  // 3 pixels above the slider's top
    g.controls[ctl::kSpeed] = QRect(x + 8, y + 12, 180, 24);
    // The slider ends at x + 188, which leaves 12 pixels before the next button.
    x += 200;
    for (int id : {ctl::kFullScreen, ctl::kSingle, ctl::kFour, ctl::kEight, ctl::kNine,
                   ctl::kTwelve, ctl::kLast, ctl::kNext, ctl::kSnapshot}) {
        g.controls[id] = QRect(x, y, kButton, kButtonHeight);
        x += kButton + kGap;
    }
    g.controls[ctl::kMute] = QRect(x + 12, y, kButton, kButtonHeight);
    g.controls[ctl::kVolume] =
        QRect(x + 56, body_bottom + kGap, 24, MainWindowGeometry::kBottomBar - 2 * kGap);
    // Starts three gaps after the volume slider. In a narrow window the width stops at 0 instead
    // of going negative.
    const int status_left = x + 56 + 24 + 3 * kGap;
    g.status =
        QRect(status_left, y, std::max(0, width - MainWindowGeometry::kBorder - kGap - status_left),
              kButtonHeight);
}

}  // namespace

MainWindowGeometry ComputeMainGeometry(QSize size, int side_step, bool side_collapsed,
                                       int sensor_step) {
    using G = MainWindowGeometry;
    G g;
    const int w = size.width();
    const int h = size.height();
    PlaceTopBar(g, w);
    const int top = G::kTopBar;
    const int bottom = h - G::kBottomBar;
    const int side = side_collapsed ? 0 : kSideWidths[Step(side_step)];
    // When folded, these four rectangles stay empty. The map covers the same area as list and
    // search together, so only one of the two views fits at a time.
    if (side > 0) {
        g.side = QRect(G::kBorder, top, side, bottom - top);
        g.map = g.side;
        g.list = g.side.adjusted(0, 0, 0, -G::kSearchHeight - kGap);
        g.search = QRect(g.side.left(), bottom - G::kSearchHeight, side, G::kSearchHeight);
    }
    // The gap is added only beside a visible panel: 5 when folded, 5 + 440 + 4 = 449 at step 1.
    const int left = G::kBorder + side + (side > 0 ? kGap : 0);
    const int right = w - G::kBorder;
    const int sensor = kSensorHeights[Step(sensor_step)];
    g.wave = QRect(left, bottom - sensor, right - left, sensor);
    // At height 800 and sensor step 1, bottom is 740, the sensor panel starts at 570 and the
    // layout runs from 44 for 522 pixels, ending one gap above it.
    g.layout = QRect(left, top, right - left, bottom - sensor - kGap - top);
    PlaceBottomBar(g, bottom, w);
    return g;
}
