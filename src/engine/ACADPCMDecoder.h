#pragma once

#include <cstdint>
#include <vector>

#include "engine/ACDecoder.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct SwrContext;

// Microsoft and Flash ADPCM through libavcodec, converted to signed 16-bit
// interleaved PCM with libswresample. The codec opens on the first Decode
// after construction or Reset, for the codec number that Decode is given.
class ACADPCMDecoder : public virtual ACCoder, public virtual ACDecoder {
  public:
    static constexpr int kInitialOutputBytes = 384000;

    ACADPCMDecoder();
    ~ACADPCMDecoder() override;
    ACADPCMDecoder(const ACADPCMDecoder&) = delete;
    ACADPCMDecoder& operator=(const ACADPCMDecoder&) = delete;

    int Reset() override;
    // param: file codec number; out: PCM length in bytes.
    uint8_t* Decode(int param, const uint8_t* data, int length, int* out, int width, int height,
                    uint8_t* output) override;
    // Sample rate of the opened codec (0 before it opens).
    int SampleRate() const;

  private:
    bool Open(int32_t file_codec);
    // Decodes the packet's first frame into frame; false when none came out.
    bool DecodeFirstFrame(const uint8_t* data, int length, AVFrame* frame);
    // Converts frame to PCM in output_; returns the byte count or -1.
    int Convert(AVFrame* frame);
    // The converter for frames like this one: kept while their format stays,
    // built again when it changes. Null when it cannot be built.
    SwrContext* ConverterFor(const AVFrame* frame);

    ACDecoderFields fields_;
    const AVCodec* codec_ = nullptr;
    AVCodecContext* context_ = nullptr;
    int result_ = 0;  // of the last library call
    std::vector<uint8_t> output_;
    // The converter for the opened codec, the input format it was built for
    // and its output rate and channel count.
    SwrContext* converter_ = nullptr;
    int converter_format_ = -1;
    int converter_rate_ = 0;
    uint64_t converter_layout_ = 0;  // input channel mask (or count, unordered)
    int converter_out_rate_ = 0;
    int converter_channels_ = 1;
};
