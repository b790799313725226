#pragma once

#include <cstdint>
#include <memory>

#include "engine/ACSlotDecoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class LibavStreamParameters;

// Any video codec libavcodec decodes, for the streams no designed decoder
// serves (MPEG-4 Part 2, HEVC, VP9, MJPEG, Sorenson H.263...). Opened from a
// reader's registered stream parameters (extra data included) or from a
// codec id alone. Pictures come out as planar YUV 4:2:0 of even size: other
// pixel formats and odd sizes are converted, and a picture larger than the
// size the packet announced is scaled down into it, so the engine's buffers,
// sized from the announced size, always hold it.
class LibavVideoDecoder : public ACSlotDecoder {
  public:
    static constexpr int kThreads = 4;  // most frame threads per decoder

    LibavVideoDecoder(std::shared_ptr<const LibavStreamParameters> parameters, int threads);
    LibavVideoDecoder(int codec_id, int threads);
    ~LibavVideoDecoder() override;
    LibavVideoDecoder(const LibavVideoDecoder&) = delete;
    LibavVideoDecoder& operator=(const LibavVideoDecoder&) = delete;

    bool Open() override;
    bool Decode(int slot, const uint8_t* data, int length, int* key_frame, int width,
                int height) override;
    bool Drain(int* key_frame) override;
    int PictureWidth() const override { return picture_width_; }
    int PictureHeight() const override { return picture_height_; }
    void CopyPicture(uint8_t* output) const override;
    void Flush() override;

  private:
    bool ReceivePicture(int* key_frame);
    // Converts the received frame into converted_ when it is not already an
    // even-sized 4:2:0 picture within the announced size; false on failure.
    bool Normalise();

    std::shared_ptr<const LibavStreamParameters> parameters_;
    int codec_id_ = 0;
    int threads_ = 1;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;      // the received picture
    AVFrame* converted_ = nullptr;  // its 4:2:0 copy, when one was needed
    const AVFrame* held_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    bool draining_ = false;
    bool failed_ = false;  // the codec could not be opened: every packet gives nothing
    int announced_width_ = 0;
    int announced_height_ = 0;
    int picture_width_ = 0;
    int picture_height_ = 0;
};
