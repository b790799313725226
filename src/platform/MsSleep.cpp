#include "platform/MsSleep.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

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
    itimerspec spec{};
    spec.it_interval.tv_nsec = kTickMs * 1000000L;
    spec.it_value = spec.it_interval;
    if (timerfd_settime(fd, 0, &spec, nullptr) != 0) {
        close(fd);
        return false;
    }
    running_ = true;
    timer_thread_ = std::thread([this, fd] { TimerLoop(fd); });
    return true;
}

void MsSleep::StopTimer() {
    running_ = false;
    if (timer_thread_.joinable()) timer_thread_.join();
    // A sleeper left waiting without a timer is released.
    std::lock_guard lock(mutex_);
    sleeping_ = false;
    released_ = true;
    cv_.notify_all();
}

void MsSleep::TimerLoop(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (running_) {
        // The poll time-out lets StopTimer end the thread even if ticks stall.
        if (poll(&p, 1, 10 * kTickMs) <= 0) continue;
        uint64_t expirations = 0;
        if (read(fd, &expirations, sizeof expirations) != sizeof expirations) continue;
        // Ticks are not counted: a wake-up releases the sleep whose time has
        // come, so that a lagging timer thread neither stretches a sleep nor
        // cuts short one that began after the ticks it missed.
        Tick();
    }
    close(fd);
}

void MsSleep::Tick() {
    std::lock_guard lock(mutex_);
    if (!sleeping_ || std::chrono::steady_clock::now() < deadline_) return;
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
