#pragma once

#include <cstdint>

#include "engine/ACDecoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// H.264 through libavcodec. One packet in, at most one picture out: when no
// picture comes out the output buffer and the key-frame flag stay untouched.
// A width or height other than the stored pair (always on the first call)
// reopens the codec. The codec decodes on kThreads frame threads, so a
// picture leaves the decoder up to kThreads - 1 packets after its own; Drain
// hands out the pictures still inside at the end of a stream.
class ACH264Decoder : public virtual ACCoder, public virtual ACDecoder {
  public:
    static constexpr int kThreads = 4;

    ACH264Decoder();
    ~ACH264Decoder() override;
    ACH264Decoder(const ACH264Decoder&) = delete;
    ACH264Decoder& operator=(const ACH264Decoder&) = delete;

    // param: channel index (becomes the packet's stream index); out: key-frame flag.
    uint8_t* Decode(int param, const uint8_t* data, int length, int* out, int width, int height,
                    uint8_t* output) override;
    void SetWidth(int width) override { fields_.width = width; }
    void SetHeight(int height) override { fields_.height = height; }
    void SetFormatValue(int value) override {
        fields_.format[2] = value;
        Reset();
    }

    // Ends the stream and writes the next picture still inside the decoder;
    // null when none is left. The next Decode starts a new stream.
    uint8_t* Drain(int* key_frame, uint8_t* output);
    // Discards the pictures inside the decoder (seek, file switch).
    void Flush();
    // Size of the last picture written.
    int PictureWidth() const { return picture_width_; }
    int PictureHeight() const { return picture_height_; }

  private:
    bool Reopen(int width, int height);
    void CloseContext();
    // Receives one picture into output; false when none is ready.
    bool ReceivePicture(int* key_frame, uint8_t* output);

    ACDecoderFields fields_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int result_ = 0;  // of the last library call
    bool draining_ = false;
    int picture_width_ = 0;
    int picture_height_ = 0;
};
