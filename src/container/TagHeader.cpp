/*
 * Fills the tag fields in stream order, stopping at the first read that fails.
 */
#include "container/TagHeader.h"

bool ReadTagSizeAndTime(ByteStream& stream, TagFields* fields) {
    uint32_t low = 0;
    uint8_t high = 0;
    if (!stream.ReadU24(&fields->data_size) || !stream.ReadU24(&low) || !stream.ReadU8(&high))
        return false;
    // Low part 0x000001 with high byte 0x01 gives 0x01000001.
    fields->timestamp = static_cast<uint32_t>(high) << 24 | low;
    return true;
}

bool ReadTagFields(ByteStream& stream, TagFields* fields) {
    return ReadTagSizeAndTime(stream, fields) && stream.ReadU24(&fields->stream_id);
}
