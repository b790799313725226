#pragma once

#include <cstdint>

// The largest picture side the program accepts, in pixels. H.264's levels
// stop far below it (level 6.2 allows 8,912,896 pixels, such as 4096 x 2176
// or 8192 x 1088), so a larger size declared by a file is damage or a trap:
// it is refused before anything is allocated for it.
inline constexpr int kMaxPictureSide = 8192;

// Whether a declared picture size lies within the accepted bounds (both
// sides from 1 to kMaxPictureSide).
constexpr bool PictureSizeAccepted(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}
