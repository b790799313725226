#include "engine/CodecSlotDecoder.h"

#include <sched.h>

#include <algorithm>
#include <thread>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "container/FileCodec.h"
#include "engine/ACH264Decoder.h"
#include "engine/LibavStreamTable.h"
#include "engine/LibavVideoDecoder.h"

namespace {

// H.264 through the designed decoder, its pictures held uncopied until they
// are written into the picture pool.
class H264SlotDecoder : public ACSlotDecoder {
  public:
    explicit H264SlotDecoder(int threads) { decoder_.SetThreadCount(threads); }
    bool Open() override { return decoder_.Open(); }
    bool Decode(int slot, const uint8_t* data, int length, int* key_frame, int width,
                int height) override {
        return decoder_.DecodeHeld(slot, data, length, key_frame, width, height);
    }
    bool Drain(int* key_frame) override { return decoder_.DrainHeld(key_frame); }
    int PictureWidth() const override { return decoder_.PictureWidth(); }
    int PictureHeight() const override { return decoder_.PictureHeight(); }
    void CopyPicture(uint8_t* output) const override { decoder_.CopyHeld(output); }
    void Flush() override { decoder_.Flush(); }

  private:
    ACH264Decoder decoder_;
};

// Cores this process may run on (its affinity mask, so that a restricted
// process or container is not taken for the whole machine).
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

int DecoderThreadsForSlot(int slot, int most) {
    return std::clamp(UsableCores() / (slot + 1), 1, most);
}

CodecSlotDecoder::CodecSlotDecoder(int slot)
    : threads_(DecoderThreadsForSlot(slot, ACH264Decoder::kThreads)),
      codec_(kFileCodecH264),
      decoder_(MakeDecoder(kFileCodecH264)) {}

CodecSlotDecoder::~CodecSlotDecoder() = default;

std::unique_ptr<ACSlotDecoder> CodecSlotDecoder::MakeDecoder(int32_t codec) const {
    if (codec == kFileCodecFlv1)
        return std::make_unique<LibavVideoDecoder>(AV_CODEC_ID_FLV1, threads_);
    if (IsLibavStreamCodec(codec))
        return std::make_unique<LibavVideoDecoder>(FindLibavStream(codec), threads_);
    return std::make_unique<H264SlotDecoder>(threads_);
}

void CodecSlotDecoder::SelectCodec(int32_t codec) {
    // Packets that name no codec (or a codec the engine has no decoder for)
    // keep going to the designed decoder.
    if (codec != kFileCodecFlv1 && !IsLibavStreamCodec(codec)) codec = kFileCodecH264;
    if (codec == codec_) return;
    codec_ = codec;
    decoder_ = MakeDecoder(codec);
    decoder_->Open();
}

bool CodecSlotDecoder::Open() {
    return decoder_->Open();
}

bool CodecSlotDecoder::Decode(int slot, const uint8_t* data, int length, int* key_frame, int width,
                              int height) {
    return decoder_->Decode(slot, data, length, key_frame, width, height);
}

bool CodecSlotDecoder::Drain(int* key_frame) {
    return decoder_->Drain(key_frame);
}

int CodecSlotDecoder::PictureWidth() const {
    return decoder_->PictureWidth();
}

int CodecSlotDecoder::PictureHeight() const {
    return decoder_->PictureHeight();
}

void CodecSlotDecoder::CopyPicture(uint8_t* output) const {
    decoder_->CopyPicture(output);
}

void CodecSlotDecoder::Flush() {
    decoder_->Flush();
}
