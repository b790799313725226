#pragma once

#include <array>
#include <cstdint>

#include "engine/ACObject.h"

// One clock timestamp of a video packet (or a marker).
struct ACDTSEntry {
    uint32_t in_use = 0;
    int64_t timestamp = 0;  // ms, or a timestamp marker
    int64_t duration = 0;   // of the current recording, ms
    uint32_t reverse = 0;
    ACDTSEntry* next = nullptr;
};

// The master clock's timestamps of every channel, in time order within each
// recording; markers keep their arrival order. Callers hold the object lock
// around every operation; the operations take no lock themselves.
class ACDTSList : public virtual ACObject {
  public:
    // Slot count: bounds how far the readers may run ahead of the clock.
    static constexpr int kCapacity = 150;
    // What PopDTS returns when the list is empty (a real 1 ms reads the same).
    static constexpr int64_t kNothing = 1;

    ACDTSList() = default;
    ~ACDTSList() override = default;

    // 0 when all slots are in use, else 1. Markers are appended; other
    // timestamps are inserted in ascending order from the newest recording's
    // start (the last -1 marker queued), after equal ones.
    int InsertDTS(int64_t timestamp, int64_t duration, uint32_t reverse);
    // Unlinks the head entry and returns its timestamp; kNothing when empty.
    // The out pointers may be null.
    int64_t PopDTS(int64_t* duration, uint32_t* reverse);
    void ClearDTS();

    bool IsEmpty() const { return head_ == nullptr; }
    // The next entry PopDTS returns, with those after it; null when empty.
    const ACDTSEntry* Head() const { return head_; }
    // The head entry's timestamp; kNothing when empty.
    int64_t PeekDTS() const { return head_ ? head_->timestamp : kNothing; }
    int Count() const;

  private:
    ACDTSEntry* FreeSlot();
    ACDTSEntry* SearchStart() const;
    void InsertSorted(ACDTSEntry* entry);

    ACDTSEntry* head_ = nullptr;  // guarded by the object lock, as are the slots
    std::array<ACDTSEntry, kCapacity> slots_;
};
