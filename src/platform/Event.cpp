/*
 * Wakes threads over two paths: Wait sleeps on the event's own condition variable, while WaitAny
 * sleeps on a private Waiter that it registers with each event in its list. Set marks the event
 * and signals both paths. Waking is a mere hint: whoever takes the event's mutex first and finds
 * it set gets it, and an auto-reset event is cleared in that same step.
 */
#include "platform/Event.h"

#include <algorithm>

struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
};

Event::Event(enum Reset reset, bool initially_set) : reset_(reset), signalled_(initially_set) {}

Event::~Event() = default;

void Event::Set() {
    std::vector<std::shared_ptr<Waiter>> waiters;
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
        waiters = waiters_;
    }
    if (reset_ == Reset::Manual) {
        cv_.notify_all();
    } else {
        cv_.notify_one();
    }
    // Runs after mutex_ is released, so an event's and a waiter's mutex are not held together; the
    // shared pointers keep a Waiter alive if its WaitAny has returned meanwhile.
    for (auto& w : waiters) {
        std::lock_guard lock(w->mutex);
        w->woken = true;
        w->cv.notify_all();
    }
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

bool Event::TryConsumeLocked() {
    if (!signalled_) return false;
    if (reset_ == Reset::Auto) signalled_ = false;
    return true;
}

bool Event::Wait(int64_t timeout_ms) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return signalled_; };
    if (timeout_ms < 0) {
        cv_.wait(lock, ready);
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
        return false;
    }
    return TryConsumeLocked();
}

int WaitAny(const std::vector<Event*>& events, int64_t timeout_ms) {
    auto waiter = std::make_shared<Event::Waiter>();
    auto try_all = [&]() -> int {
        for (size_t i = 0; i < events.size(); ++i) {
            std::lock_guard lock(events[i]->mutex_);
            if (events[i]->TryConsumeLocked()) return static_cast<int>(i);
        }
        return Event::kWaitTimeout;
    };
    // Registers before the first look, so a Set from here on reaches the waiter.
    for (Event* e : events) {
        std::lock_guard lock(e->mutex_);
        e->waiters_.push_back(waiter);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(timeout_ms, 0));
    int result = Event::kWaitTimeout;
    for (;;) {
        {
            std::lock_guard lock(waiter->mutex);
            // Cleared before the scan: a Set during it raises woken again, and the wait below
            // returns at once.
            waiter->woken = false;
        }
        result = try_all();
        if (result != Event::kWaitTimeout) break;
        std::unique_lock lock(waiter->mutex);
        if (timeout_ms < 0) {
            waiter->cv.wait(lock, [&] { return waiter->woken; });
        } else if (!waiter->cv.wait_until(lock, deadline, [&] { return waiter->woken; })) {
            lock.unlock();
            // A last look catches an event set just as the time ran out.
            result = try_all();
            break;
        }
    }
    for (Event* e : events) {
        std::lock_guard lock(e->mutex_);
        auto& w = e->waiters_;
        w.erase(std::remove(w.begin(), w.end(), waiter), w.end());
    }
    return result;
}
