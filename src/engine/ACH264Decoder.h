#pragma once

#include <cstdint>

#include "engine/ACDecoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// H.264 through libavcodec. One packet in, at most one picture out: when no
// picture comes out the output buffer and the key-frame flag stay untouched.
// A width or height other than the stored pair (always on the first call)
// reopens the codec. The codec decodes on frame threads (at most kThreads,
// fewer when many decoders share the cores), so a picture leaves the decoder
// a few packets after its own; Drain hands out the pictures still inside at
// the end of a stream.
class ACH264Decoder : public virtual ACCoder, public virtual ACDecoder {
  public:
    static constexpr int kThreads = 4;  // most frame threads per decoder

    ACH264Decoder();
    ~ACH264Decoder() override;
    ACH264Decoder(const ACH264Decoder&) = delete;
    ACH264Decoder& operator=(const ACH264Decoder&) = delete;

    // param: channel index (becomes the packet's stream index); out: key-frame flag.
    uint8_t* Decode(int param, const uint8_t* data, int length, int* out, int width, int height,
                    uint8_t* output) override;
    // Ends the stream and writes the next picture still inside the decoder;
    // null when none is left. The next Decode starts a new stream.
    uint8_t* Drain(int* key_frame, uint8_t* output);
    // As Decode and Drain, but the picture that comes out stays inside the
    // decoder, uncopied, until the next call: true when one came out.
    bool DecodeHeld(int param, const uint8_t* data, int length, int* key_frame, int width,
                    int height);
    bool DrainHeld(int* key_frame);
    // Writes the held picture as planar YUV 4:2:0 without row padding
    // (PictureWidth x PictureHeight x 3 / 2 bytes).
    void CopyHeld(uint8_t* output) const;
    // Discards the pictures inside the decoder (seek, file switch).
    void Flush();
    // Opens the codec ahead of the first packet, whose size it then takes
    // without reopening; false when it cannot be opened.
    bool Open();
    // Frame threads of the codec from its next opening on (1 to kThreads).
    void SetThreadCount(int threads);
    // Size of the last picture held or written.
    int PictureWidth() const { return picture_width_; }
    int PictureHeight() const { return picture_height_; }

  private:
    bool Reopen(int width, int height);
    void CloseContext();
    // Sends one packet and receives the picture that comes out, if any:
    // -1 when the codec cannot be opened, else whether a picture is held.
    int SendAndReceive(int param, const uint8_t* data, int length, int* key_frame, int width,
                       int height);
    // Receives one picture and holds it; false when none is ready.
    bool ReceivePicture(int* key_frame);

    ACDecoderFields fields_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;  // the held picture, if any
    AVPacket* packet_ = nullptr;
    int result_ = 0;  // of the last library call
    bool draining_ = false;
    bool adopt_size_ = false;  // opened ahead: the next packet's size is the stored pair
    int threads_ = kThreads;
    int picture_width_ = 0;
    int picture_height_ = 0;
};
