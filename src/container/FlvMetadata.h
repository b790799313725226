#pragma once

#include <cstddef>
#include <cstdint>

struct FlvStream;

// The keys an FLV file's "onMetaData" value carries at its top level; each
// stays negative when absent.
struct FlvMetadata {
    double duration = -1;  // seconds
    double width = -1;
    double height = -1;
    double video_codec_id = -1;  // FLV video codec number (7 H.264)
    double audio_codec_id = -1;  // FLV sound format (1 SWF ADPCM)
    double audio_sample_size = -1;
    double audio_sample_rate = -1;
    double video_data_rate = -1;  // kbit/s
    double audio_data_rate = -1;
    double frame_rate = -1;
};

// Parses a script-data tag: an AMF0 string "onMetaData", then an ECMA array
// (or object) whose top-level entries are the keys. Nested values are passed
// over. False when the tag is not metadata; keys read before a malformed
// value stay in meta.
bool ParseFlvMetadata(const uint8_t* data, size_t size, FlvMetadata& meta);

void ApplyFlvVideoMetadata(const FlvMetadata& meta, FlvStream& video);
void ApplyFlvAudioMetadata(const FlvMetadata& meta, FlvStream& audio);

// File codec number of an FLV video codec or sound format; 0 for codecs the
// player does not know.
int FlvVideoCodec(int codec_id);
int FlvSoundFormatCodec(int format, int bits_per_sample);

// The real sample rate of one written rounded: 5000 is 5512 Hz, 11000 is
// 11025 Hz and so on; other rates stand as they are.
int NominalSampleRate(int rate);
