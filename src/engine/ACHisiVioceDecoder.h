#pragma once

#include <cstdint>

#include "engine/ACDecoder.h"
#include "engine/voice/HiVoice.h"

// The recorder's voice codec (IMA ADPCM frames) through the voice codec
// library. The state resets on the first Decode after construction or Reset.
class ACHisiVioceDecoder : public virtual ACCoder, public virtual ACDecoder {
  public:
    // Output capacity: the largest frame the recorder writes (W = 122 words).
    static constexpr int kMaxSamples = 481;

    ACHisiVioceDecoder() { fields_.reinit = 1; }

    int Reset() override {
        fields_.reinit = 1;
        return 1;
    }
    // param: file codec number (unused); out: PCM length in bytes.
    uint8_t* Decode(int param, const uint8_t* data, int length, int* out, int width, int height,
                    uint8_t* output) override;

  private:
    ACDecoderFields fields_;
    HI_VOICE_DecState state_{};
    uint32_t result_ = 0;  // of the last library call
    int16_t output_[kMaxSamples] = {};
};
