#pragma once

#include <cstdint>

struct AVCodec;

// Codec numbers as recordings store them. They are fixed values of the file
// formats and differ from the installed libavcodec's enum, so they are mapped
// to the library's decoders by name.
constexpr uint32_t kFileCodecSorenson = 22;         // Sorenson H.263
constexpr uint32_t kFileCodecH264 = 28;             // H.264
constexpr uint32_t kFileCodecVoice = 0x11000;       // the recorder's voice codec (IMA ADPCM)
constexpr uint32_t kFileCodecMsAdpcm = 0x11006;     // Microsoft ADPCM
constexpr uint32_t kFileCodecFlashAdpcm = 0x1100D;  // Flash ADPCM

// libavcodec's decoder for a file codec number, or null when there is none.
const AVCodec* FindFileCodecDecoder(uint32_t file_codec);
// The library decoder's name for a file codec number, or null.
const char* FileCodecDecoderName(uint32_t file_codec);
