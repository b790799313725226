#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

// A manual- or auto-reset event, as the engine's threads expect them: Set
// wakes waiters; an auto-reset event wakes one waiter and clears itself.
class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset reset = Reset::Manual, bool initially_set = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits until the event is set or the time-out passes. A negative time-out
    // waits without limit. Returns true when the event was set (and, for an
    // auto-reset event, consumes it).
    bool Wait(int64_t timeout_ms = -1);

    static constexpr int kWaitTimeout = -1;

private:
    friend int WaitAny(const std::vector<Event*>& events, int64_t timeout_ms);
    struct Waiter;
    bool TryConsumeLocked();

    const enum Reset reset_;
    mutable std::mutex mutex_;        // guards signalled_ and waiters_
    std::condition_variable cv_;
    bool signalled_;
    std::vector<std::shared_ptr<Waiter>> waiters_;  // WaitAny callers
};

// Waits until any of the events is set. Returns the index of the first set
// event (consuming it when it is auto-reset), or Event::kWaitTimeout when the
// time-out passes first. A negative time-out waits without limit.
int WaitAny(const std::vector<Event*>& events, int64_t timeout_ms);
