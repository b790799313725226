#include "engine/ACObject.h"

#include <chrono>
#include <thread>

namespace {
std::atomic<uint32_t> g_object_serial{0};
constexpr int kLockPollMs = 100;  // poll interval of a timed Lock
}  // namespace

ACObject::ACObject() : serial_(++g_object_serial) {}

ACObject::~ACObject() = default;

uint32_t ACObject::AddRef() {
    std::lock_guard lock(ref_lock_);
    return ++ref_count_;
}

uint32_t ACObject::Release() {
    {
        std::lock_guard lock(ref_lock_);
        if (ref_count_ == 0) return 0;
        if (--ref_count_ != 0) return ref_count_;
    }
    delete this;
    return 0;
}

uint32_t ACObject::RefCount() const {
    std::lock_guard lock(ref_lock_);
    return ref_count_;
}

int ACObject::Lock(uint32_t timeout_ms) {
    if (timeout_ms == kInfinite) {
        object_lock_.lock();
        return 1;
    }
    if (object_lock_.try_lock()) return 1;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeout_ms)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
        if (object_lock_.try_lock()) return 1;
    }
    return 0;
}

void ACObject::Unlock() {
    object_lock_.unlock();
}
