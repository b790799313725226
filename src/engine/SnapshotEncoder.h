#pragma once

#include <cstdint>
#include <string>

// The file formats a snapshot can be saved in ("SnapshotFormat": 0 BMP, the
// default, 1 PNG, 2 JPEG).
enum class SnapshotFormat { kBmp = 0, kPng = 1, kJpeg = 2 };

// The format of a setting value; anything unknown is BMP.
SnapshotFormat SnapshotFormatOf(int value);
// "bmp", "png" or "jpg".
const char* SnapshotExtension(SnapshotFormat format);

// A planar YUV 4:2:0 picture (BT.601 studio range) as a complete image file.
// Every format shows the same colours: PNG holds the RGB pixels of the BMP
// conversion, JPEG the picture in full-range YCbCr at high quality. Empty
// with `error` set when the encoder fails.
std::string EncodeSnapshot(SnapshotFormat format, const uint8_t* yuv420, int width, int height,
                           std::string* error);
