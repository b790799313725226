#pragma once

#include <cstdint>

#include "container/FileCodec.h"

struct AVCodec;

// The installed libavcodec numbers its codecs differently from the files, so
// file codec numbers are mapped to the library's decoders by name.

// libavcodec's decoder for a file codec number, or null when there is none.
const AVCodec* FindFileCodecDecoder(int32_t file_codec);
// The library decoder's name for a file codec number, or null.
const char* FileCodecDecoderName(int32_t file_codec);
// The file codec number whose decoder libavcodec names so, or kFileCodecNone.
// Only codecs that the engine decodes the same way from any container map.
int32_t FileCodecFromDecoderName(const char* name);
// The file codec number of a stream that libavformat read, by libavcodec's
// codec id; kFileCodecNone when the engine does not decode it.
int32_t FileCodecFromLibavId(int codec_id);
