#pragma once

#include <map>

#include <QRect>
#include <QSize>

// Where the main window's panels and controls go for a window size and the
// side- and sensor-panel steps: a top bar with the title, the text buttons
// and the window buttons; the side panel (list over search, or the map) at
// the left; the video layout over the sensor panel at the right; the
// playback controls along the bottom.
struct MainWindowGeometry {
    QRect side;    // empty when folded away
    QRect list;
    QRect search;
    QRect map;
    QRect layout;
    QRect wave;
    QRect speed_label;
    QRect status;                   // the notice line, in the bottom bar right of the controls
    std::map<int, QRect> controls;  // by control id: buttons and the two sliders

    static constexpr int kTopBar = 44;
    static constexpr int kBottomBar = 60;
    static constexpr int kBorder = 5;
    static constexpr int kSearchHeight = 210;
    static constexpr int kMaxStep = 3;
};

// Steps run from 1 to 3: the side panel gets wider, the sensor panel taller.
MainWindowGeometry ComputeMainGeometry(QSize size, int side_step, bool side_collapsed,
                                       int sensor_step);
