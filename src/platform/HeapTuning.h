#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Makes the C library hand every block of 128 KiB or more straight to the
// system and give it back when freed, once per process.
//
// By default the allocator raises that limit each time such a block is
// freed, after which decoded pictures, packet buffers and decoder pools are
// carved out of the per-thread heaps. The reader and decoder threads start
// and end with every play, so those heaps keep the freed space and the
// resident memory of a long session keeps rising while the memory in use
// stays level.
void ReturnLargeBlocksToSystem();

// Gives the memory that the C library keeps after it was freed back to the
// system, a while after the last Poke. The smaller blocks of a play's
// threads (decoders and their workers) stay in heaps of those threads when
// the play ends, where only a trim returns them. The trim runs on a thread
// of its own, so that no caller waits for it.
class FreedMemoryTrimmer {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{2000};
    explicit FreedMemoryTrimmer(std::chrono::milliseconds delay = kDefaultDelay);
    ~FreedMemoryTrimmer();
    FreedMemoryTrimmer(const FreedMemoryTrimmer&) = delete;
    FreedMemoryTrimmer& operator=(const FreedMemoryTrimmer&) = delete;

    // A play ended or changed: trim once the delay has passed with no
    // further poke (the old play's threads have ended by then).
    void Poke();
    // Trims done so far.
    int Trims() const;

private:
    void Run();

    const std::chrono::milliseconds delay_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool due_ = false;
    std::chrono::steady_clock::time_point at_;
    int trims_ = 0;
    std::thread thread_;
};
