#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Milliseconds of the steady clock, and a plain sleep of the calling thread:
// the waits of polling loops that need no timer.
int64_t SteadyNowMs();
void PlainSleepMs(int ms);

// A millisecond clock that never goes back. Engine threads that time their
// decisions read it, so that a test can move it on instead of waiting.
class MsClock {
  public:
    virtual ~MsClock() = default;
    virtual int64_t NowMs() const = 0;
};

// The steady clock.
class SteadyMsClock : public MsClock {
  public:
    int64_t NowMs() const override { return SteadyNowMs(); }
};

// What a paced thread needs from a sleeper: sleep n milliseconds, and end
// sleeps early while interrupted (for a prompt stop), and the time its sleeps
// are measured against. The master clock takes one so that tests can record
// the sleeps it asks for on a time of their own.
class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void SleepMs(int ms) = 0;
    // Microseconds of the steady clock.
    virtual int64_t NowUs() const;
    virtual void Interrupt() {}
    virtual void Resume() {}
};

// Returns at once: a clock paced by it runs as fast as its work goes
// (untimed benchmark runs).
class NoSleeper : public Sleeper {
  public:
    void SleepMs(int) override {}
};

// Millisecond sleeper over a 1 ms timer. SleepMs(n) sets a deadline n - 1 ms
// ahead and waits on a one-count semaphore, which the timer thread releases
// at its first tick past the deadline (the n-th tick of a timer that keeps
// time). The ticks lie on a 1 ms grid from the timer's start, but the timer
// only fires at the tick a sleep waits for, so an idle or long sleep costs
// no wake-ups. Without a timer, SleepMs falls back to an ordinary sleep.
// Interrupt ends the current sleep at once and makes every later one return
// immediately until Resume, so that a thread can be stopped inside a long
// paced sleep.
class MsSleep : public Sleeper {
  public:
    static constexpr int kTickMs = 1;        // timer period
    static constexpr int kIdlePollMs = 100;  // the timer thread's longest wait between checks

    MsSleep() = default;
    ~MsSleep() override;
    MsSleep(const MsSleep&) = delete;
    MsSleep& operator=(const MsSleep&) = delete;

    // Starts the periodic timer; false (and no timer) when the system timer
    // cannot be created.
    bool StartTimer();
    void StopTimer();
    bool HasTimer() const { return running_; }

    void SleepMs(int ms) override;
    void Interrupt() override;
    void Resume() override;

  private:
    void TimerLoop(int fd);
    void Tick();
    void ArmLocked(std::chrono::steady_clock::time_point when);

    std::mutex mutex_;  // guards everything below but running_
    std::condition_variable cv_;
    bool sleeping_ = false;  // a sleep waits for its deadline
    std::chrono::steady_clock::time_point deadline_;
    bool released_ = false;  // the semaphore's single count
    bool interrupted_ = false;
    int timer_fd_ = -1;  // read by the timer thread, armed by the sleeps, closed by StopTimer
    std::chrono::steady_clock::time_point origin_;  // the tick grid's start
    std::atomic<bool> running_{false};  // written by Start/StopTimer, read by the timer thread
    std::thread timer_thread_;
};
