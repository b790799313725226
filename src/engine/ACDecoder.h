#pragma once

#include <cstdint>

#include "engine/ACCoder.h"

// One operation, Decode, whatever the codec.
//
// Video: Decode(channel, data, length, &key_frame, width, height, output)
//   decodes one packet into the caller's planar YUV 4:2:0 buffer of
//   width x height x 3 / 2 bytes and returns it; null when the data or the
//   buffer is null or the codec cannot be opened.
// Audio: Decode(codec_id, data, length, &out_length, 0, 0, nullptr) returns
//   the decoder's own signed 16-bit PCM buffer, valid until the next call, or
//   null when nothing was produced.
class ACDecoder : public virtual ACCoder {
  public:
    virtual uint8_t* Decode(int param, const uint8_t* data, int length, int* out, int width,
                            int height, uint8_t* output) {
        return nullptr;
    }
};

// Fields the concrete decoders share.
struct ACDecoderFields {
    int width = 0;  // the picture size the codec was opened for
    int height = 0;
    int reinit = 0;  // the next Decode (re)initialises the codec
};
