#include "engine/voice/HiVoice.h"

#include <algorithm>

namespace {

constexpr int kMaxStepIndex = 88;
constexpr uint8_t kAudioFrameType = 0x01;  // low two bits of the frame type
constexpr int kStateWords = 2;             // first sample and step index in the payload

constexpr int16_t kStepSizes[kMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int16_t ExpandNibble(HI_VOICE_DecState& state, uint8_t code) {
    const int step = kStepSizes[state.step_index];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    int sample = state.predicted + ((code & 8) ? -diff : diff);
    state.predicted = static_cast<int16_t>(std::clamp(sample, -32768, 32767));
    state.step_index = static_cast<int16_t>(
        std::clamp(state.step_index + kIndexAdjust[code & 7], 0, kMaxStepIndex));
    return state.predicted;
}

}  // namespace

uint32_t HI_VOICE_DecReset(HI_VOICE_DecState* state, int mode) {
    if (!state) return HI_ERR_VOICE_NULL_STATE;
    if (mode != HI_VOICE_MODE_IMA_ADPCM) return HI_ERR_VOICE_MODE;
    state->mode = static_cast<int16_t>(mode);
    state->predicted = 0;
    state->step_index = 0;
    return HI_SUCCESS;
}

int HI_VOICE_FrameBytes(const uint8_t* frame) {
    return HI_VOICE_FRAME_HEADER_BYTES + 2 * frame[2];
}

int HI_VOICE_FrameSamples(const uint8_t* frame) {
    const int words = frame[2];
    return words < kStateWords ? 0 : 4 * (words - kStateWords) + 1;
}

uint32_t HI_VOICE_DecodeFrame(HI_VOICE_DecState* state, const uint8_t* frame, int16_t* output,
                              int* count) {
    if (!state) return HI_ERR_VOICE_NULL_STATE;
    if (!frame) return HI_ERR_VOICE_NULL_FRAME;
    if (!output || !count) return HI_ERR_VOICE_NULL_OUTPUT;
    if (state->mode != HI_VOICE_MODE_IMA_ADPCM) return HI_ERR_VOICE_MODE;
    if ((frame[1] & 0x03) != kAudioFrameType) return HI_ERR_VOICE_FRAME_TYPE;
    const int samples = HI_VOICE_FrameSamples(frame);
    if (samples == 0) return HI_ERR_VOICE_FRAME_LENGTH;
    if (*count < samples) return HI_ERR_VOICE_NULL_OUTPUT;

    // Each frame is self-contained: its header seeds the predictor and the index.
    const uint8_t* body = frame + HI_VOICE_FRAME_HEADER_BYTES;
    state->predicted = static_cast<int16_t>(body[0] | body[1] << 8);
    state->step_index = std::min<int16_t>(body[2], kMaxStepIndex);
    output[0] = state->predicted;
    const uint8_t* codes = body + 2 * kStateWords;
    for (int i = 1; i < samples; i += 2) {
        const uint8_t byte = codes[(i - 1) / 2];
        output[i] = ExpandNibble(*state, byte & 0x0F);
        output[i + 1] = ExpandNibble(*state, byte >> 4);
    }
    *count = samples;
    return HI_SUCCESS;
}
