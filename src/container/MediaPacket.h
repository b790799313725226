#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Result codes of the container readers, in libavformat's style.
constexpr int kContainerOk = 0;
constexpr int kContainerEndOfStream = -32;
constexpr int kContainerReadError = -5;
constexpr int kContainerNoMemory = -12;
constexpr int kContainerInvalidData = -22;  // not a file of the expected kind
constexpr int kContainerNoVideo = -61;      // a readable file without a picture stream

enum class MediaStreamType { kVideo = 0, kAudio = 1, kData = 2 };

// One packet as a reader delivers it. The data belongs to the reader and stays
// valid until its next read, seek or close.
struct MediaPacket {
    int64_t pts = 0;  // stream time units
    int64_t dts = 0;
    const uint8_t* data = nullptr;
    int size = 0;
    int stream_id = 0;
    bool key = false;
    int64_t pos = -1;  // file position of the packet, -1 when unknown
};

// a + b, held at the int64 limits instead of overflowing (bit rates from
// outside metadata can be anything).
inline int64_t AddSaturating(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// What the recording list and the property dialogs take from a file.
struct MediaInfo {
    struct Video {
        int width = 0;
        int height = 0;
        int64_t bit_rate = 0;
        int frame_rate = 0;  // denominator of the stream's time base
    };
    int64_t start_time = 0;
    int64_t duration_us = 0;
    int64_t bit_rate = 0;  // sum over all streams
    std::vector<Video> video;
    std::vector<int64_t> audio_bit_rates;
};
