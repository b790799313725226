#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "container/AmfRecord.h"
#include "map/ACAMFDataList.h"
#include "platform/Event.h"

// The sensor panel's record thread. Reader threads put timed AMF0 records
// (GPS and sensor) into its ring; the thread takes them one by one, keeps the
// current value of each sensor key and turns every record into one graph
// sample. The marker record "Clear" and a record older than the last sample
// (playback went back) clear the graph.
class WaveRecordThread {
  public:
    struct Values {
        double x = 0, y = 0, z = 0, temperature = 0, speed = 0;
    };
    struct Sink {
        std::function<void(int64_t time_ms, const Values& values)> add_sample;
        std::function<void()> clear;
    };

    explicit WaveRecordThread(Sink sink);
    ~WaveRecordThread();
    WaveRecordThread(const WaveRecordThread&) = delete;
    WaveRecordThread& operator=(const WaveRecordThread&) = delete;

    // From the reader threads. 0 when the ring is full (the reader retries);
    // a record longer than a slot is dropped and reported as stored.
    int PutRecord(int64_t time_ms, const uint8_t* data, int size);
    // Handles one record on the caller's thread (the thread loop's step).
    void HandleRecord(int64_t time_ms, const uint8_t* data, int size);
    // Drops every waiting record.
    void ResetRing();

  private:
    // An empty ring is waited on until a record is put; the time-out only
    // bounds the wait.
    static constexpr int kIdleWaitMs = 100;

    void Run();

    Sink sink_;
    ACAMFDataList ring_;  // guarded by its object lock
    // Thread of the loop only.
    SensorRecordValues values_;
    int64_t last_sample_time_ = 0;
    std::atomic<bool> stop_{false};         // set by the destructor, read by the loop
    Event record_put_{Event::Reset::Auto};  // a record was put, or the stop
    std::thread thread_;
};
