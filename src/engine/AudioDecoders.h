#pragma once

#include <cstdint>
#include <memory>

#include "engine/ACDecoder.h"

// The audio decoder that serves a file codec number: the voice codec's frames,
// Microsoft and Flash ADPCM, or the generic decoder for a registered stream's
// number; null for any other codec (markers included).
std::unique_ptr<ACDecoder> NewAudioDecoder(int32_t file_codec);
