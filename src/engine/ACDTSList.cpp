#include "engine/ACDTSList.h"

#include "engine/TimestampMarkers.h"

int ACDTSList::InsertDTS(int64_t timestamp, int64_t duration, uint32_t reverse) {
    ACDTSEntry* entry = FreeSlot();
    if (!entry) return 0;
    entry->in_use = 1;
    entry->timestamp = timestamp;
    entry->duration = duration;
    entry->reverse = reverse;
    entry->next = nullptr;

    if (!head_) {
        head_ = entry;
    } else if (IsTimestampMarker(timestamp)) {
        ACDTSEntry* last = head_;
        while (last->next) last = last->next;
        last->next = entry;
    } else {
        InsertSorted(entry);
    }
    return 1;
}

int64_t ACDTSList::PopDTS(int64_t* duration, uint32_t* reverse) {
    if (!head_) return kNothing;
    ACDTSEntry* entry = head_;
    head_ = entry->next;
    entry->next = nullptr;
    entry->in_use = 0;
    if (duration) *duration = entry->duration;
    if (reverse) *reverse = entry->reverse;
    return entry->timestamp;
}

void ACDTSList::ClearDTS() {
    for (auto& slot : slots_) {
        slot.in_use = 0;
        slot.next = nullptr;
    }
    head_ = nullptr;
}

int ACDTSList::Count() const {
    int n = 0;
    for (ACDTSEntry* e = head_; e; e = e->next) ++n;
    return n;
}

ACDTSEntry* ACDTSList::FreeSlot() {
    for (auto& slot : slots_)
        if (!slot.in_use) return &slot;
    return nullptr;
}

// The start of the newest recording: the last -1 marker queued, or the head
// when there is none. Searching from an older recording's marker would mix the
// new timestamps into that recording's.
ACDTSEntry* ACDTSList::SearchStart() const {
    ACDTSEntry* start = head_;
    for (ACDTSEntry* e = head_; e; e = e->next)
        if (e->timestamp == kMarkerNewRecording) start = e;
    return start;
}

void ACDTSList::InsertSorted(ACDTSEntry* entry) {
    ACDTSEntry* start = SearchStart();
    if (start->timestamp <= entry->timestamp) {
        ACDTSEntry* after = start;
        while (after->next && after->next->timestamp <= entry->timestamp) after = after->next;
        entry->next = after->next;
        after->next = entry;
        return;
    }
    // Before the start entry (only possible when the start is the head).
    ACDTSEntry* before = nullptr;
    for (ACDTSEntry* e = head_; e != start; e = e->next) before = e;
    entry->next = start;
    if (before)
        before->next = entry;
    else
        head_ = entry;
}
