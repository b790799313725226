#include "platform/MsSleep.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

int64_t Sleeper::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PlainSleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

MsSleep::~MsSleep() {
    StopTimer();
}

bool MsSleep::StartTimer() {
    if (running_) return true;
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0) return false;
    {
        std::lock_guard lock(mutex_);
        timer_fd_ = fd;
        origin_ = std::chrono::steady_clock::now();
    }
    running_ = true;
    timer_thread_ = std::thread([this, fd] { TimerLoop(fd); });
    return true;
}

void MsSleep::StopTimer() {
    running_ = false;
    {
        std::lock_guard lock(mutex_);
        ArmLocked(std::chrono::steady_clock::now());  // the timer thread sees the stop at once
    }
    if (timer_thread_.joinable()) timer_thread_.join();
    // A sleeper left waiting without a timer is released.
    std::lock_guard lock(mutex_);
    if (timer_fd_ >= 0) close(timer_fd_);
    timer_fd_ = -1;
    sleeping_ = false;
    released_ = true;
    cv_.notify_all();
}

// The timer expires at the first tick of the 1 ms grid (counted from the
// timer's start) at or after `when`: where a free-running periodic timer
// would tick, without waking up for the ticks between.
void MsSleep::ArmLocked(std::chrono::steady_clock::time_point when) {
    if (timer_fd_ < 0) return;
    using namespace std::chrono;
    const auto tick = milliseconds(kTickMs);
    const auto ticks = std::max<int64_t>(1, (when - origin_ + tick - nanoseconds(1)) / tick);
    const auto at = duration_cast<nanoseconds>((origin_ + ticks * tick).time_since_epoch());
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(at.count() / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(at.count() % 1'000'000'000);
    timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void MsSleep::TimerLoop(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (running_) {
        // The poll time-out only bounds the wait: each sleep arms the timer.
        if (poll(&p, 1, kIdlePollMs) <= 0) continue;
        uint64_t expirations = 0;
        if (read(fd, &expirations, sizeof expirations) != sizeof expirations) continue;
        // A wake-up releases the sleep whose time has come, so that a
        // lagging timer thread neither stretches a sleep nor cuts short one
        // that began after the ticks it missed.
        Tick();
    }
}

void MsSleep::Tick() {
    std::lock_guard lock(mutex_);
    if (!sleeping_) return;
    if (std::chrono::steady_clock::now() < deadline_) {
        ArmLocked(deadline_);  // early (another sleep re-armed the timer): wait on
        return;
    }
    sleeping_ = false;
    released_ = true;
    cv_.notify_all();
}

void MsSleep::SleepMs(int ms) {
    if (ms <= 0) return;
    std::unique_lock lock(mutex_);
    if (interrupted_) return;
    if (!running_) {
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return interrupted_; });
        return;
    }
    // Released by the first tick n - 1 ms on: n ticks of the free-running
    // timer when it keeps time.
    released_ = false;
    sleeping_ = true;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms - kTickMs);
    ArmLocked(deadline_);
    cv_.wait(lock, [this] { return released_ || interrupted_; });
    released_ = false;
    sleeping_ = false;
}

void MsSleep::Interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    cv_.notify_all();
}

void MsSleep::Resume() {
    std::lock_guard lock(mutex_);
    interrupted_ = false;
}
