#pragma once

#include <cstdint>
#include <memory>

#include "engine/ACDecoder.h"

// The audio decoder that serves a file codec number: the voice codec's frames
// or Microsoft and Flash ADPCM; null for any other codec (markers included).
std::unique_ptr<ACDecoder> NewAudioDecoder(int32_t file_codec);
