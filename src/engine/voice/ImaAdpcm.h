#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// IMA ADPCM arithmetic: the step and index tables and one step of decoding
// and encoding. The voice decoder and the fixture's frame writer share it, so
// the writer predicts with exactly the decoder's arithmetic.
namespace ima {

inline constexpr int kMaxStepIndex = 88;

inline constexpr int16_t kStepSizes[kMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Decodes one 4-bit code (shift-and-add form): moves the predictor and the
// step index on and returns the new sample.
inline int Expand(int code, int& predicted, int& index) {
    const int step = kStepSizes[index];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    predicted = std::clamp(predicted + ((code & 8) ? -diff : diff), -32768, 32767);
    index = std::clamp(index + kIndexAdjust[code & 7], 0, kMaxStepIndex);
    return predicted;
}

// The 4-bit code for `sample` from the current state; the state is not moved.
inline int Quantize(int sample, int predicted, int index) {
    int diff = sample - predicted;
    int code = diff < 0 ? 8 : 0;
    diff = std::abs(diff);
    int step = kStepSizes[index];
    for (int bit = 4; bit; bit >>= 1, step >>= 1) {
        if (diff >= step) {
            code |= bit;
            diff -= step;
        }
    }
    return code;
}

}  // namespace ima
