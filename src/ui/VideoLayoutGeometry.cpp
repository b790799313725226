#include "ui/VideoLayoutGeometry.h"

#include <algorithm>

namespace {

// The n x n grid over a W x H area; Cell takes column and row ranges with
// exclusive ends.
struct Grid {
    int n;
    int width;
    int height;

    QRect Cell(int col0, int row0, int col1, int row1) const {
        const int c = width / n;
        const int r = height / n;
        const int x0 = col0 * c;
        const int y0 = row0 * r;
        const int x1 = col1 >= n ? width : col1 * c;
        const int y1 = row1 >= n ? height : row1 * r;
        return QRect(x0, y0, x1 - x0, y1 - y0);
    }
    QRect Cell(int col, int row) const { return Cell(col, row, col + 1, row + 1); }
};

std::vector<QRect> Uniform(const Grid& g) {
    std::vector<QRect> cells;
    for (int k = 0; k < g.n * g.n; ++k) cells.push_back(g.Cell(k % g.n, k / g.n));
    return cells;
}

// Large cell top left; down the right column; then right to left along the bottom row.
std::vector<QRect> Border(const Grid& g) {
    const int n = g.n;
    std::vector<QRect> cells{g.Cell(0, 0, n - 1, n - 1)};
    for (int row = 0; row < n - 1; ++row) cells.push_back(g.Cell(n - 1, row));
    for (int col = n - 1; col >= 0; --col) cells.push_back(g.Cell(col, n - 1));
    return cells;
}

// Large cell of `big` x `big` cells top left; the small cells row by row.
std::vector<QRect> LargeInGrid(const Grid& g, int big) {
    std::vector<QRect> cells{g.Cell(0, 0, big, big)};
    for (int row = 0; row < g.n; ++row) {
        for (int col = 0; col < g.n; ++col) {
            if (row >= big || col >= big) cells.push_back(g.Cell(col, row));
        }
    }
    return cells;
}

int GridSide(int count) {
    int n = 1;
    while (n * n < count && n < 6) ++n;
    return n;
}

}  // namespace

LayoutStyle StyleForCount(int* count) {
    switch (*count) {
        case 1:
        case 9:
        case 16:
        case 25:
        case 36:
            return LayoutStyle::kUniform;
        case 6:
        case 8:
        case 10:
        case 12:
            return LayoutStyle::kBorder;
        case 13:
        case 17:
            return LayoutStyle::kLargeInGrid;
        default:
            *count = 4;
            return LayoutStyle::kUniform;
    }
}

std::vector<QRect> LayoutCells(LayoutStyle style, int count, int width, int height) {
    std::vector<QRect> cells;
    switch (style) {
        case LayoutStyle::kBorder:
            cells = Border({std::clamp(count / 2, 2, 6), width, height});
            break;
        case LayoutStyle::kLargeInGrid:
            cells = count > 13 ? LargeInGrid({5, width, height}, 3)
                               : LargeInGrid({4, width, height}, 2);
            break;
        case LayoutStyle::kUniform:
            cells = Uniform({GridSide(count), width, height});
            break;
    }
    if (int(cells.size()) > count && count > 0) cells.resize(count);
    return cells;
}
