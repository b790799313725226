#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/ACDTSList.h"
#include "platform/Event.h"
#include "platform/MessageTarget.h"

class ACAudioClock;
class ACFilterClock;
class MsSleep;
class ReaderRunEvents;
class Sleeper;

// The master clock. The readers push the timestamp of every video packet
// (PushDTS); the clock thread walks them in time order at the chosen speed,
// paced by the sound being heard when a sound player has an audio clock,
// tells the channel filter the current time after each one and posts the
// playing second to the owner window. The transport commands it through
// seven states (SetState).
//
// Threads: the clock thread; readers call PushDTS, the main thread SetState,
// SetSpeed, ClearDTS. The timestamp list is guarded by its object lock; the
// speed and the stop flag are atomics; the states are events.
class ACPlayClock {
  public:
    enum State {
        kPlay = 0,          // lasting: play or resume, forward or reverse
        kPlayKeepStop = 1,  // lasting: play without leaving a stop
        kSecondPlay = 2,    // lasting: key pictures only, fast
        kStep = 3,          // one-shot commands from here on
        kPause = 4,
        kResumeAfterSeek = 5,
        kStop = 6,
        kStates = 7
    };
    static constexpr uint32_t kNormalSpeed = 16;
    static constexpr int kMaxGapMs = 640;         // longest gap paced at normal speed
    static constexpr int kMinGapMs = 20;          // gaps this short are not paced
    static constexpr int kStepMinAdvanceMs = 30;  // a step moves on at least this far
    static constexpr int kStepMaxTakes = 10;      // ... taking at most this many timestamps
    static constexpr int kSecondPlayMsPerSecond =
        40;  // second play: one recorded second takes 40 ms
    // A jump in the recording's time is paced as this many seconds at most,
    // as long gaps are in normal play.
    static constexpr int kSecondPlayMaxSeconds = kMaxGapMs / kSecondPlayMsPerSecond;
    static constexpr int kIdleWaitMs = 2;  // the thread looks for commands this often
    // A walk to a picture gives up when no timestamp came for this long.
    static constexpr int kWalkWaitMs = 3000;
    // A clock this far behind its wall-clock schedule (the machine stalled)
    // starts a new schedule rather than rushing through the timestamps.
    static constexpr int kMaxLagMs = kMaxGapMs;
    // Longest hold of the first timestamp while the pictures of it are decoded.
    static constexpr int kPrerollMs = 1500;

    // Without a sleeper the clock paces with its own 1 ms timer sleeper.
    ACPlayClock(MessageTarget* owner, ReaderRunEvents& runs, Sleeper* sleeper = nullptr);
    ~ACPlayClock();
    ACPlayClock(const ACPlayClock&) = delete;
    ACPlayClock& operator=(const ACPlayClock&) = delete;

    // Starts the clock thread (once) with the filter and the sound player (may be null).
    void Start(ACFilterClock* filter, ACAudioClock* sound);
    // Ends the lasting states, then signals the given one (above 6: none).
    void SetState(int index);
    void SetSpeed(uint32_t speed) { speed_ = speed; }
    // 0 when the list is full (retry); 1 when stored, or dropped while no reader runs.
    int PushDTS(int64_t timestamp, int64_t duration_ms, uint32_t reverse);
    void ClearDTS();
    // Arms a walk for the next resume after a seek: instead of playing, the
    // clock takes the timestamps without pacing, leaves one picture on
    // screen and idles, as after a step: the last picture before `target`
    // (engine time), or with `through` the first one at or after it. 0
    // disarms.
    void WalkTo(int64_t target, bool through) {
        walk_through_ = through;
        walking_ = target > 0;
        walk_target_ = target;
    }
    // A walk is armed or under way.
    bool Walking() const { return walking_.load(); }
    // The duration of the recording whose timestamps the clock took last (ms).
    int64_t DurationMs() const { return duration_ms_; }
    // Ends the thread promptly, even inside a long paced sleep.
    void Stop();

  private:
    enum class Pacing { Normal, Step, SecondPlay };
    struct Walk;

    void Run();
    bool HandleCommand(int index, Walk& walk);
    bool TakeTimestamp(int64_t* timestamp, int64_t* duration, uint32_t* reverse,
                       uint32_t* clears = nullptr);
    void Pace(Walk& walk);
    void PaceStep(Walk& walk);
    void ReleaseStep();
    void PaceSecondPlay(Walk& walk);
    void PaceNormal(Walk& walk);
    void PaceByWallClock(Walk& walk, int64_t gap, uint32_t speed);
    void PaceBySound(Walk& walk, int64_t gap, int64_t audio, uint32_t speed);
    void WaitForPictures();
    void PostPosition(Walk& walk);
    void RunWalk(int64_t target, bool through, Walk& walk);
    bool CommandPending() const;
    void Sleep(int ms);

    MessageTarget* owner_;
    ReaderRunEvents& runs_;
    std::unique_ptr<MsSleep> own_sleeper_;
    Sleeper* sleeper_;
    ACFilterClock* filter_ = nullptr;  // set by Start before the thread runs
    ACAudioClock* sound_ = nullptr;
    std::thread thread_;
    std::atomic<int> stop_{0};  // set by Stop
    std::array<Event, kStates> states_{Event(Event::Reset::Manual), Event(Event::Reset::Manual),
                                       Event(Event::Reset::Manual), Event(Event::Reset::Auto),
                                       Event(Event::Reset::Auto),   Event(Event::Reset::Auto),
                                       Event(Event::Reset::Auto)};
    ACDTSList timestamps_;
    std::atomic<uint32_t> speed_{kNormalSpeed};
    std::atomic<uint32_t> clears_{0};        // counted by ClearDTS under the list's lock
    std::atomic<int64_t> walk_target_{0};    // set by the owner, taken by the clock thread
    std::atomic<bool> walk_through_{false};  // set by the owner before walk_target_
    std::atomic<bool> walking_{false};       // set by the owner, cleared by either side
    std::atomic<int64_t> duration_ms_{0};    // set by the clock thread
};
