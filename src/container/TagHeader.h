#pragma once

#include <cstdint>

#include "container/ByteStream.h"

// Tag types shared by FLV-style containers.
enum TagType : uint8_t {
    kTagAudio = 8,
    kTagVideo = 9,
    kTagFlvData = 16,
    kTagScript = 18,
    kTagKvrData = 22,
};

// The fields of a tag header after its type byte, laid out alike in FLV and
// KVR: data size (24 bits), timestamp (24 bits, then bits 24-31) and stream
// id (24 bits), all big-endian.
struct TagFields {
    uint8_t type = 0;
    uint32_t data_size = 0;
    uint32_t timestamp = 0;
    uint32_t stream_id = 0;
};
constexpr int kTagFieldsSize = 10;

// Reads the ten bytes after the type; false at the end of the file.
bool ReadTagFields(ByteStream& stream, TagFields* fields);
// Reads data size and timestamp only (seven bytes).
bool ReadTagSizeAndTime(ByteStream& stream, TagFields* fields);
