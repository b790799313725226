#include "engine/ACHisiVioceDecoder.h"

uint8_t* ACHisiVioceDecoder::Decode(int param, const uint8_t* data, int length, int* out, int width,
                                    int height, uint8_t* output) {
    if (!data) return nullptr;
    if (fields_.reinit) {
        state_ = HI_VOICE_DecState{};
        result_ = HI_VOICE_DecReset(&state_, HI_VOICE_MODE_IMA_ADPCM);
        if (result_ != HI_SUCCESS) return nullptr;
        fields_.reinit = 0;
    }
    // The library trusts the frame's own length field: refuse a packet that
    // is shorter than the frame it announces.
    if (length < HI_VOICE_FRAME_HEADER_BYTES || length < HI_VOICE_FrameBytes(data)) return nullptr;
    if (HI_VOICE_FrameSamples(data) > kMaxSamples) return nullptr;
    int samples = kMaxSamples;
    result_ = HI_VOICE_DecodeFrame(&state_, data, output_, &samples);
    if (result_ != HI_SUCCESS) return nullptr;
    if (out) *out = samples * 2;
    return reinterpret_cast<uint8_t*>(output_);
}
