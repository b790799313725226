/*
 * Describes pictures in caller-owned memory as planes and pitches, and converts or scales one such
 * description into another with libswscale. Cropping only moves the plane pointers and changes the
 * size, so no pixels are copied and the memory must outlive every description of it. The same type
 * serves as source and target, which is why const is cast away from the input pointers.
 */
#include "engine/PictureScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

PictureRef Yuv420Picture(const uint8_t* data, int width, int height) {
    PictureRef p;
    p.format = AV_PIX_FMT_YUV420P;
    p.width = width;
    p.height = height;
    auto* bytes = const_cast<uint8_t*>(data);
    const int luma = width * height;
    p.planes[0] = bytes;
    p.planes[1] = bytes + luma;
    // For 640x480, U starts at 307200 and V at 384000.
    p.planes[2] = bytes + luma + luma / 4;
    p.pitches[0] = width;
    p.pitches[1] = width / 2;
    p.pitches[2] = width / 2;
    return p;
}

PictureRef PackedPicture(AVPixelFormat format, const uint8_t* data, int width, int height,
                         int pitch) {
    PictureRef p;
    p.format = format;
    p.width = width;
    p.height = height;
    p.planes[0] = const_cast<uint8_t*>(data);
    p.pitches[0] = pitch;
    return p;
}

PictureRef CropPicture(const PictureRef& picture, int x, int y, int width, int height) {
    PictureRef p = picture;
    p.width = width;
    p.height = height;
    switch (picture.format) {
        case AV_PIX_FMT_YUV420P:
            p.planes[0] += static_cast<ptrdiff_t>(y) * p.pitches[0] + x;
            // Chroma has half the resolution both ways, so an odd x or y would shift the colours
            // against the luma.
            for (int i = 1; i <= 2; ++i)
                p.planes[i] += static_cast<ptrdiff_t>(y / 2) * p.pitches[i] + x / 2;
            break;
        default: {
            const int bytes = picture.format == AV_PIX_FMT_YUYV422 ? 2
                              : picture.format == AV_PIX_FMT_BGR24 ? 3
                                                                   : 4;
            // Every other format is taken as 4 bytes per pixel; in YUYV, x = 10 moves 20 bytes.
            p.planes[0] += static_cast<ptrdiff_t>(y) * p.pitches[0] + x * bytes;
        }
    }
    return p;
}

PictureScaler::~PictureScaler() {
    sws_freeContext(context_);
}

bool PictureScaler::Scale(const PictureRef& from, const PictureRef& to) {
    if (from.width < 1 || from.height < 1 || to.width < 1 || to.height < 1) return false;
    // Changed geometry or format makes libswscale free the old context, so the result is stored
    // even when it is null.
    context_ = sws_getCachedContext(context_, from.width, from.height, from.format, to.width,
                                    to.height, to.format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!context_) return false;
    sws_scale(context_, from.planes, from.pitches, 0, from.height, to.planes, to.pitches);
    return true;
}
