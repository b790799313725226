#pragma once

#include <cstdint>
#include <memory>

#include "engine/ACSlotDecoder.h"

// A channel slot's video decoder as the engine makes it: the designed H.264
// decoder for H.264 (and for packets that name no codec, as before), and the
// generic libavcodec decoder for every other codec a reader passes on (a
// registered stream's number, or Sorenson H.263 by its designed number).
// The inner decoder is replaced when the packets' codec changes.
class CodecSlotDecoder : public ACSlotDecoder {
  public:
    explicit CodecSlotDecoder(int slot);
    ~CodecSlotDecoder() override;

    bool Open() override;
    bool Decode(int slot, const uint8_t* data, int length, int* key_frame, int width,
                int height) override;
    bool Drain(int* key_frame) override;
    int PictureWidth() const override;
    int PictureHeight() const override;
    void CopyPicture(uint8_t* output) const override;
    void Flush() override;
    void SelectCodec(int32_t codec) override;

  private:
    std::unique_ptr<ACSlotDecoder> MakeDecoder(int32_t codec) const;

    const int threads_;
    int32_t codec_;
    std::unique_ptr<ACSlotDecoder> decoder_;  // never null
};

// Frame threads per slot: the cores shared among this slot and those before
// it, at most `most`. Recordings fill the slots from the first on, so a
// single channel decodes on several threads while twelve channels on a few
// cores decode mostly one picture per thread.
int DecoderThreadsForSlot(int slot, int most);
