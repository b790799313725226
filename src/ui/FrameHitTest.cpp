/*
 * Sorts a point of the window into corner, edge or inside; in a window 1000 wide the right corners
 * start at x = 989 and the right edge at 995.
 */
#include "ui/FrameHitTest.h"

FrameHit HitTestFrame(QPoint p, QSize size) {
    const int w = size.width();
    const int h = size.height();
    const bool left_corner = p.x() < kFrameCorner;
    const bool right_corner = p.x() >= w - kFrameCorner;
    const bool top_corner = p.y() < kFrameCorner;
    const bool bottom_corner = p.y() >= h - kFrameCorner;
    // Corners go before edges, whose strips cross them: (3, 3) is kTopLeft, not kLeft.
    if (top_corner && left_corner) return FrameHit::kTopLeft;
    if (top_corner && right_corner) return FrameHit::kTopRight;
    if (bottom_corner && left_corner) return FrameHit::kBottomLeft;
    if (bottom_corner && right_corner) return FrameHit::kBottomRight;
    if (p.x() < kFrameEdge) return FrameHit::kLeft;
    if (p.x() >= w - kFrameEdge) return FrameHit::kRight;
    if (p.y() < kFrameEdge) return FrameHit::kTop;
    if (p.y() >= h - kFrameEdge) return FrameHit::kBottom;
    return FrameHit::kMove;
}
