#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

// One plane-set of a picture in memory: up to three planes with their pitches.
struct PictureRef {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    uint8_t* planes[4] = {};
    int pitches[4] = {};
};

// Planar YUV 4:2:0 as decoded: Y, then U, then V, without row padding.
PictureRef Yuv420Picture(const uint8_t* data, int width, int height);
// A packed picture (YUYV 4:2:2, BGR24, BGRA) with the given pitch.
PictureRef PackedPicture(AVPixelFormat format, const uint8_t* data, int width, int height,
                         int pitch);

// The part of a picture from (x, y), `width` x `height`, sharing its memory.
// Planar 4:2:0 and YUYV pictures need an even x (4:2:0 also an even y).
PictureRef CropPicture(const PictureRef& picture, int x, int y, int width, int height);

// Converts and scales pictures with libswscale, bicubic. Keeps its context
// between calls with the same geometry. One per conversion step, used by one
// thread.
class PictureScaler {
  public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // false when the conversion cannot be set up (sizes below 1, unknown formats).
    bool Scale(const PictureRef& from, const PictureRef& to);

  private:
    SwsContext* context_ = nullptr;
};
