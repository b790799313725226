/*
 * Turns one voice frame at a time into 16-bit samples. A caller resets a state, sizes its buffers
 * from the frame's header and then decodes. Each 4-bit code goes through ima::Expand, which moves
 * the predictor and step index kept in the state.
 */
#include "engine/voice/HiVoice.h"

#include <algorithm>

#include "engine/voice/ImaAdpcm.h"

namespace {

constexpr uint8_t kAudioFrameType = 0x01;  // low two bits of the frame type
constexpr int kStateWords = 2;             // first sample and step index in the payload

int16_t ExpandNibble(HI_VOICE_DecState& state, uint8_t code) {
    int predicted = state.predicted;
    int index = state.step_index;
    ima::Expand(code, predicted, index);
    state.predicted = static_cast<int16_t>(predicted);
    state.step_index = static_cast<int16_t>(index);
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
    // W = 10 gives 4 x 8 + 1 = 33 samples. W below 2 has no room for the state words and gives 0,
    // which the decoder reports as a bad length.
    return words < kStateWords ? 0 : 4 * (words - kStateWords) + 1;
}

// No input length is passed, so the buffer must hold all HI_VOICE_FrameBytes(frame) bytes.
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
    // The byte can be as high as 255, but Expand indexes an 89-entry table with it, hence the cap
    // at 88.
    state->step_index = std::min<int16_t>(body[2], ima::kMaxStepIndex);
    output[0] = state->predicted;
    const uint8_t* codes = body + 2 * kStateWords;
    // The count is 4n + 1, so the codes after the first sample come in pairs and output[i + 1]
    // stays in range.
    for (int i = 1; i < samples; i += 2) {
        const uint8_t byte = codes[(i - 1) / 2];
        output[i] = ExpandNibble(*state, byte & 0x0F);
        output[i + 1] = ExpandNibble(*state, byte >> 4);
    }
    *count = samples;
    return HI_SUCCESS;
}
