/*
 * Stores packets in a ring of slots whose payload buffers stay allocated and are reused, so memory
 * is requested only when a packet outgrows its slot. PutPacket fills the slot at write_, and Front
 * with PopFront, or GetPacket built on them, empties the one at read_.
 */
#include "engine/ACMediaList.h"

#include <algorithm>
#include <cstring>

int ACMediaList::PutPacket(uint32_t codec_id, int64_t timestamp, const uint8_t* data,
                           int32_t length, int32_t width, int32_t height, uint32_t reverse) {
    if (full_) return 0;
    if (length > ACMediaPacket::kMaxLength) return 1;  // dropped, reported as stored
    if (length < 0 || (length > 0 && !data)) length = 0;

    ACMediaPacket& slot = slots_[write_];
    if (length > slot.capacity) {
        slot.data.reset(new uint8_t[length]);
        slot.capacity = length;
    }
    if (length > 0) std::memcpy(slot.data.get(), data, length);
    slot.length = length;
    slot.codec_id = codec_id;
    slot.timestamp = timestamp;
    slot.width = width;
    slot.height = height;
    slot.reverse = reverse;

    // Equal indices mean empty or full, and full_ tells which: with read_ at 3, a store into slot
    // 2 moves write_ to 3 and fills the ring.
    write_ = (write_ + 1) % kCapacity;
    if (write_ == read_) full_ = 1;
    return 1;
}

int ACMediaList::GetPacket(uint32_t* codec_id, int64_t* timestamp, int32_t* width, int32_t* height,
                           uint32_t* reverse, uint8_t* buffer, int32_t* length) {
    const ACMediaPacket* packet = Front();
    if (!packet) return 0;
    if (codec_id) *codec_id = packet->codec_id;
    if (timestamp) *timestamp = packet->timestamp;
    if (width) *width = packet->width;
    if (height) *height = packet->height;
    if (reverse) *reverse = packet->reverse;
    if (length) {
        // A null buffer or negative capacity copies nothing, yet the packet is still removed
        // below.
        const int32_t n = buffer ? std::clamp(packet->length, 0, std::max(*length, 0)) : 0;
        if (n > 0) std::memcpy(buffer, packet->data.get(), n);
        *length = n;
    }
    PopFront();
    return 1;
}

const ACMediaPacket* ACMediaList::Front() const {
    return IsEmpty() ? nullptr : &slots_[read_];
}

void ACMediaList::PopFront() {
    if (IsEmpty()) return;
    read_ = (read_ + 1) % kCapacity;
    full_ = 0;  // taking a packet always frees a slot
}

void ACMediaList::Clear() {
    write_ = read_ = full_ = 0;
    for (auto& slot : slots_)
        if (slot.data) std::memset(slot.data.get(), 0, slot.length);
}

uint32_t ACMediaList::Count() const {
    if (full_) return kCapacity;
    // Adding kCapacity first keeps the unsigned difference from wrapping: write_ 2 and read_ 13
    // give (2 + 15 - 13) % 15 = 4.
    return (write_ + kCapacity - read_) % kCapacity;
}
