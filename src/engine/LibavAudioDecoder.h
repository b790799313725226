#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ACDecoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
class LibavStreamParameters;

// Any sound codec libavcodec decodes, for the streams no designed decoder
// serves (AAC, MP3, PCM, IMA ADPCM of AVI files...), opened from a reader's
// registered stream parameters. Every frame of a packet is decoded and
// converted to what the sound player plays for every codec but Flash ADPCM:
// signed 16-bit mono at kOutputRate.
class LibavAudioDecoder : public virtual ACCoder, public virtual ACDecoder {
  public:
    static constexpr int kOutputRate = 8000;

    explicit LibavAudioDecoder(std::shared_ptr<const LibavStreamParameters> parameters);
    ~LibavAudioDecoder() override;
    LibavAudioDecoder(const LibavAudioDecoder&) = delete;
    LibavAudioDecoder& operator=(const LibavAudioDecoder&) = delete;

    int Reset() override;
    // param: file codec number (unused); out: PCM length in bytes.
    uint8_t* Decode(int param, const uint8_t* data, int length, int* out, int width, int height,
                    uint8_t* output) override;

  private:
    bool Open();
    // Appends the frame's samples, converted, to output_; false on failure.
    bool Convert(const AVFrame* frame);

    std::shared_ptr<const LibavStreamParameters> parameters_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* converter_ = nullptr;
    // Input format the converter was built for: sample format, rate, channels.
    int converter_format_ = -1;
    int converter_rate_ = 0;
    int converter_channels_ = 0;
    bool reopen_ = true;
    bool failed_ = false;  // the codec could not be opened
    std::vector<uint8_t> output_;
    size_t output_bytes_ = 0;
};
