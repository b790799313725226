#pragma once

#include <cstdint>
#include <string>

enum KvrStreamType : int32_t { kKvrVideo = 0, kKvrAudio = 1, kKvrData = 2 };

// One stream of a recording, as the header, the metadata and the first tags
// describe it.
struct KvrStream {
    int32_t id = 0;  // the stream id the tags carry
    int32_t type = kKvrVideo;
    int32_t codec = 0;  // FileCodec numbering; 0 while unset
    int32_t bit_rate = 0;
    int32_t time_base_num = 1;
    int32_t time_base_den = 1000000;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_sample = 0;
    int32_t sample_rate = 0;
    int32_t channels = 0;
    int32_t frame_rate = 0;
    int64_t start_time = kUnset;
    int64_t duration = kUnset;

    static constexpr int64_t kUnset = INT64_MIN;
};

// File-level values that the metadata sets.
struct KvrFileValues {
    int64_t start_time = 0;
    int64_t duration_us = 0;  // 0 until the metadata's "duration" sets it
    bool has_duration = false;
    int64_t file_size = 0;  // "filesize": the seek's size hint
    std::string bus_number;
};
