/*
 * Keeps freed memory from piling up in two ways: a one-time allocator setting, and a thread that
 * sleeps until poked, waits for quiet and trims. Without glibc neither touches the heap, though
 * trims are still counted.
 */
#include "platform/HeapTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnLargeBlocksToSystem() {
#if defined(__GLIBC__)
    static std::once_flag once;
    // Setting the threshold explicitly also turns off its adjustment.
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
#endif
}

FreedMemoryTrimmer::FreedMemoryTrimmer(std::chrono::milliseconds delay)
    : delay_(delay), thread_([this] { Run(); }) {}

FreedMemoryTrimmer::~FreedMemoryTrimmer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FreedMemoryTrimmer::Poke() {
    {
        std::lock_guard lock(mutex_);
        due_ = true;
        // With a 2000 ms delay, pokes at 0 and 1500 ms give one trim at about 3500 ms.
        at_ = std::chrono::steady_clock::now() + delay_;
    }
    wake_.notify_all();
}

int FreedMemoryTrimmer::Trims() const {
    std::lock_guard lock(mutex_);
    return trims_;
}

void FreedMemoryTrimmer::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait(lock, [this] { return stop_ || due_; });
        // A poke during the wait moves the time on.
        while (!stop_ && due_ && std::chrono::steady_clock::now() < at_)
            wake_.wait_until(lock, at_);
        if (stop_ || !due_) continue;
        due_ = false;
        // Unlocked while trimming so that Poke does not block.
        lock.unlock();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        lock.lock();
        ++trims_;
    }
}
