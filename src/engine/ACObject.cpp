/*
 * Provides an object lock with an optional timeout, implemented by polling.
 */
#include "engine/ACObject.h"

#include <chrono>
#include <thread>

namespace {
constexpr int kLockPollMs = 100;  // poll interval of a timed Lock
}  // namespace

ACObject::ACObject() = default;

ACObject::~ACObject() = default;

int ACObject::Lock(uint32_t timeout_ms) {
    if (timeout_ms == kInfinite) {
        object_lock_.lock();
        return 1;
    }
    if (object_lock_.try_lock()) return 1;
    const auto start = std::chrono::steady_clock::now();
    // Elapsed time is checked only between sleeps, so a 250 ms timeout can last about 300 ms,
    // while 0 makes a single attempt.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeout_ms)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
        if (object_lock_.try_lock()) return 1;
    }
    return 0;
}

void ACObject::Unlock() {
    object_lock_.unlock();
}
