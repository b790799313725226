#pragma once

#include <cstdint>

// Decoder of the recorder's voice-codec frames. Only mode 35 (IMA ADPCM with a
// state header) is implemented; the library's other modes are refused.
//
// Frame (little-endian): byte 1 frame type (low two bits 01 = audio), byte 2
// payload length W in 16-bit words, byte 3 counter; mode 35 then has the
// first sample (int16) at 4, the step index at 6 (byte 7 zero) and
// 2 x (W - 2) bytes of 4-bit codes from 8, low nibble first. The whole frame
// is 4 + 2 x W bytes and yields 4 x (W - 2) + 1 samples.

constexpr uint32_t HI_SUCCESS = 0;
constexpr uint32_t HI_ERR_VOICE_NULL_STATE = 0xA1220101;
constexpr uint32_t HI_ERR_VOICE_NULL_FRAME = 0xA1220102;
constexpr uint32_t HI_ERR_VOICE_NULL_OUTPUT =
    0xA1220103;  // no output buffer or count, or too small
constexpr uint32_t HI_ERR_VOICE_MODE = 0xA1220011;
constexpr uint32_t HI_ERR_VOICE_FRAME_LENGTH = 0xA1220012;
constexpr uint32_t HI_ERR_VOICE_FRAME_TYPE = 0xA1220013;

constexpr int16_t HI_VOICE_MODE_IMA_ADPCM = 35;
constexpr int HI_VOICE_FRAME_HEADER_BYTES = 4;

struct HI_VOICE_DecState {
    int16_t mode;
    int16_t predicted;
    int16_t step_index;
};

// Prepares a decoder state for a mode.
uint32_t HI_VOICE_DecReset(HI_VOICE_DecState* state, int mode);
// Decodes one frame. On entry *count is the output capacity in samples; on
// success it holds the number of samples written.
uint32_t HI_VOICE_DecodeFrame(HI_VOICE_DecState* state, const uint8_t* frame, int16_t* output,
                              int* count);

// Bytes a frame occupies according to its header (the first four bytes).
int HI_VOICE_FrameBytes(const uint8_t* frame);
// Samples a mode 35 frame yields according to its header; 0 for a bad length.
int HI_VOICE_FrameSamples(const uint8_t* frame);
