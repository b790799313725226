#pragma once

#include <vector>

#include <QRect>

// Grid families of the video layout.
enum class LayoutStyle {
    kUniform = 1,     // n x n equal cells
    kBorder = 2,      // one large window with a border of small ones on the right and bottom
    kLargeInGrid = 3  // one large window at the top left of a uniform grid
};

// The style a cell count is shown with: 1, 9, 16, 25, 36 uniform; 6, 8, 10,
// 12 bordered; 13, 17 large in a grid. Any other count becomes 4 uniform;
// `count` is set to the count used.
LayoutStyle StyleForCount(int* count);

// The cell of every position of a `count`-cell layout over a W x H area.
// Cell edges are multiples of W / n and H / n (integer division), except
// that cells on the right or bottom edge reach W or H. The result has one
// rectangle per cell; positions past its end have no cell.
std::vector<QRect> LayoutCells(LayoutStyle style, int count, int width, int height);
