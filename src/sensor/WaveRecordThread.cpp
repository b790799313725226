/*
 * Moves timed records from a locked ring to the sink on a dedicated thread. PutRecord stores a
 * record and signals the event; Run copies it out under the lock and passes it to HandleRecord,
 * which updates the running values and calls the sink.
 */
#include "sensor/WaveRecordThread.h"

#include <cstring>

#include "container/AmfRecord.h"

namespace {
constexpr char kClearMarker[] = "Clear";  // six bytes with the terminating zero
}

// thread_ is the last member declared, so the ring, event and flag that Run uses exist before it
// starts.
WaveRecordThread::WaveRecordThread(Sink sink)
    : sink_(std::move(sink)), thread_([this] { Run(); }) {}

WaveRecordThread::~WaveRecordThread() {
    // The flag must be set before the event, so that the woken loop sees it and join can return.
    stop_ = true;
    record_put_.Set();
    thread_.join();
}

int WaveRecordThread::PutRecord(int64_t time_ms, const uint8_t* data, int size) {
    int stored;
    {
        ACObjectLock lock(ring_);
        stored = ring_.Put(time_ms, data, size);
    }
    if (stored) record_put_.Set();
    return stored;
}

void WaveRecordThread::ResetRing() {
    ACObjectLock lock(ring_);
    ring_.ResetWrite();
}

void WaveRecordThread::Run() {
    uint8_t buffer[ACAMFDataList::kSlotCapacity];
    while (!stop_) {
        int64_t time = 0;
        int length = sizeof buffer;
        int got;
        {
            ACObjectLock lock(ring_);
            got = ring_.Get(&time, buffer, &length);
        }
        if (!got) {
            record_put_.Wait(kIdleWaitMs);
            continue;
        }
        // Runs outside the lock, so a slow sink does not hold up PutRecord.
        HandleRecord(time, buffer, length);
    }
}

void WaveRecordThread::HandleRecord(int64_t time_ms, const uint8_t* data, int size) {
    if (size >= static_cast<int>(sizeof kClearMarker) &&
        std::memcmp(data, kClearMarker, sizeof kClearMarker) == 0) {
        if (sink_.clear) sink_.clear();
        return;
    }
    ApplySensorRecord(data, static_cast<size_t>(size), values_);
    // Only a strictly older time clears: after 5000, a record at 3000 empties the graph and then
    // becomes its first sample, while another at 5000 is just added.
    if (last_sample_time_ > time_ms && sink_.clear) sink_.clear();
    if (sink_.add_sample)
        sink_.add_sample(time_ms,
                         {values_.x, values_.y, values_.z, values_.temperature, values_.speed});
    last_sample_time_ = time_ms;
}
