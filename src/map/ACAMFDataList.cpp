/*
 * Passes timed records through a fixed ring of slots, oldest first. The buffers are allocated once
 * in the constructor, so Put and Get only copy bytes and move their indices.
 */
#include "map/ACAMFDataList.h"

#include <algorithm>
#include <cstring>

ACAMFDataList::ACAMFDataList() {
    for (Slot& slot : slots_) slot.data = std::make_unique<uint8_t[]>(kSlotCapacity);
}

int ACAMFDataList::Put(int64_t time, const uint8_t* data, int length) {
    if (full_) return 0;
    if (length < 0) return 1;
    Slot& slot = slots_[write_index_];
    if (length > slot.capacity) return 1;
    slot.time = time;
    slot.length = length;
    if (length > 0) std::memcpy(slot.data.get(), data, static_cast<size_t>(length));
    write_index_ = (write_index_ + 1) % kSlotCount;
    // Equal indices mean both empty and full, so the flag tells them apart and all 30 slots can be
    // used.
    if (write_index_ == read_index_) full_ = 1;
    return 1;
}

int ACAMFDataList::Get(int64_t* time, uint8_t* buffer, int* length) {
    if (read_index_ == write_index_ && !full_) return 0;
    const Slot& slot = slots_[read_index_];
    // A 40-byte record read with *length 16 gives 16 bytes; the slot is released, so the rest is
    // lost.
    const int copied = std::clamp(*length, 0, static_cast<int>(slot.length));
    *time = slot.time;
    if (copied > 0) std::memcpy(buffer, slot.data.get(), static_cast<size_t>(copied));
    *length = copied;
    read_index_ = (read_index_ + 1) % kSlotCount;
    if (read_index_ == write_index_) full_ = 0;
    return 1;
}

void ACAMFDataList::ResetWrite() {
    write_index_ = 0;
    read_index_ = 0;
    full_ = 0;
}
