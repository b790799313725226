#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/ACObject.h"

// Ring of timed AMF0 records (GPS or sensor) waiting for a panel's thread.
// Producers are the reader threads; the owning panel's thread takes them.
// Callers hold the object lock (ACObject::Lock) around every operation.
class ACAMFDataList : public virtual ACObject {
  public:
    static constexpr int kSlotCount = 30;      // records that can wait at once
    static constexpr int kSlotCapacity = 256;  // largest record a slot holds, in bytes

    ACAMFDataList();

    // 0 when the ring is full (nothing stored). 1 when stored, and also 1 with
    // nothing stored when length exceeds kSlotCapacity (so the producer does
    // not retry a record that can never fit).
    int Put(int64_t time, const uint8_t* data, int length);
    // 0 when empty. Otherwise takes the oldest record: its time, a copy of
    // min(record length, *length) bytes, and that count in *length; returns 1.
    int Get(int64_t* time, uint8_t* buffer, int* length);
    // Restarts writing at slot 0. The ring is emptied too (read index 0, full
    // flag clear): moving only the write index would hand stale slots to the
    // reader or leave a full ring that accepts nothing.
    void ResetWrite();

  private:
    struct Slot {
        int64_t time = 0;
        std::unique_ptr<uint8_t[]> data;
        int32_t length = 0;
        int32_t capacity = kSlotCapacity;
    };

    // All guarded by the object lock.
    std::array<Slot, kSlotCount> slots_;
    uint32_t write_index_ = 0;
    uint32_t read_index_ = 0;
    int32_t full_ = 0;  // with read_index_ == write_index_: 1 full, 0 empty
};
