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
    // Gets ready before the first packet arrives (opening a codec takes long
    // enough to hold the first pictures back); false when it could not.
    virtual bool Open() = 0;
    // Decodes one packet of a width x height stream; true when a picture
    // came out, which the decoder holds until its next call (*key_frame set
    // when it is a key picture).
    virtual bool Decode(int slot, const uint8_t* data, int length, int* key_frame, int width,
                        int height) = 0;
    // End of a stream: holds the next picture still inside the decoder;
    // false when none is left. The next Decode starts a new stream.
    virtual bool Drain(int* key_frame) = 0;
    // Size of the held picture; it fits the stream's announced size.
    virtual int PictureWidth() const = 0;
    virtual int PictureHeight() const = 0;
    // Writes the held picture as planar YUV 4:2:0 (PictureWidth x
    // PictureHeight x 3 / 2 bytes).
    virtual void CopyPicture(uint8_t* output) const = 0;
    // Discards the pictures still inside the decoder (seek, file switch).
    virtual void Flush() = 0;
    // The codec number of the packet about to be decoded; a decoder that
    // serves several codecs changes over when it differs from the last one.
    virtual void SelectCodec(int32_t codec) {}
};

// Makes the decoder of a slot.
using SlotDecoderFactory = std::function<std::unique_ptr<ACSlotDecoder>(int slot)>;
