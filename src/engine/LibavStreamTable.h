#pragma once

#include <cstdint>
#include <memory>

struct AVCodecParameters;

// Codec numbers for streams that no designed decoder serves. A reader that
// meets such a stream (MPEG-4 video in an AVI, AAC in an MP4, IMA ADPCM
// sound in an AVI...) registers the stream's codec parameters here and
// passes the number it gets on with every packet, as it passes a designed
// codec number; the generic decoders look the parameters up by that number.
// Numbers start at kFileCodecLibavFirst, far from every designed number, and
// each registration gets a new one, so a decoder serving one file is never
// reused for another file's stream.

// The codec parameters a number stands for; shared by the decoders that use them.
class LibavStreamParameters {
  public:
    explicit LibavStreamParameters(const AVCodecParameters* from);
    ~LibavStreamParameters();
    LibavStreamParameters(const LibavStreamParameters&) = delete;
    LibavStreamParameters& operator=(const LibavStreamParameters&) = delete;

    // Null when the copy could not be made.
    const AVCodecParameters* Get() const { return parameters_; }

  private:
    AVCodecParameters* parameters_ = nullptr;
};

// Registers a copy of the parameters; returns its number, or kFileCodecNone
// when libavcodec has no decoder for the codec or the copy failed.
int32_t RegisterLibavStream(const AVCodecParameters* parameters);
// The parameters of a registered number; null for any other number or one
// that has been dropped (only the most recent registrations are kept).
std::shared_ptr<const LibavStreamParameters> FindLibavStream(int32_t file_codec);
// Whether the number lies in the registered range (registered or not).
bool IsLibavStreamCodec(int32_t file_codec);

// The codec number a reader passes on for a stream libavformat read: the
// designed number where one serves the codec (H.264, Sorenson H.263,
// Microsoft and Flash ADPCM), else a registered number, else kFileCodecNone.
int32_t FileCodecForStream(const AVCodecParameters* parameters);
