#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// What a channel slot's decoding thread needs of its video decoder. A
// decoder may hand a packet's picture out a few packets later (threaded
// decoding); the decoding thread pairs pictures with their packets in order.
class ACSlotDecoder {
  public:
    virtual ~ACSlotDecoder() = default;
    // Decodes one packet into `output` (planar YUV 4:2:0 of width x height x
    // 3 / 2 bytes); sets *key_frame when the picture that came out is a key
    // picture. Returns null, leaving output untouched, when no picture came out.
    virtual uint8_t* Decode(int slot, const uint8_t* data, int length, int* key_frame, int width,
                            int height, uint8_t* output) = 0;
    // End of a stream: writes the next picture still inside the decoder into
    // output; null when none is left. The next Decode starts a new stream.
    virtual uint8_t* Drain(int* key_frame, uint8_t* output) = 0;
    // Discards the pictures still inside the decoder (seek, file switch).
    virtual void Flush() = 0;
};

using SlotDecoderFactory = std::function<std::unique_ptr<ACSlotDecoder>()>;
