#pragma once

#include <QPoint>
#include <QSize>

// Where a point of the frameless main window's client area is: a resize
// corner (11 x 11 pixels), a resize edge (5 pixels), or the inside, which
// moves the window.
enum class FrameHit {
    kMove,
    kLeft,
    kRight,
    kTop,
    kBottom,
    kTopLeft,
    kTopRight,
    kBottomLeft,
    kBottomRight
};

inline constexpr int kFrameCorner = 11;
inline constexpr int kFrameEdge = 5;

FrameHit HitTestFrame(QPoint point, QSize size);
