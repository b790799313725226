#include "engine/ACPlayClock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/ACAudioClock.h"
#include "engine/ACFilterClock.h"
#include "engine/ReaderRunEvents.h"
#include "engine/TimestampMarkers.h"
#include "platform/MsSleep.h"
#include "platform/WindowMessages.h"

namespace {
constexpr int kEmptyListSleepMs = 1;

bool IsAllowedSpeed(uint32_t v) {
    for (uint32_t allowed = 1; allowed <= 256; allowed *= 2)
        if (v == allowed) return true;
    return false;
}
}  // namespace

// The clock thread's walk through the timestamps.
struct ACPlayClock::Walk {
    int64_t base = 0;  // b: 0 unset, -1 stopped
    // Normal pacing has no base yet: a base of 0 is the first picture of a
    // recording as well, whose gap to the next must be paced too.
    bool fresh = true;
    int wait = 0;  // w: the last paced sleep
    int64_t posted_second = -1;
    uint32_t speed = kNormalSpeed;
    Pacing pacing = Pacing::Normal;
    bool second_play = false;  // the previous command was second play
    int64_t timestamp = 0;
    int64_t duration = 0;
    uint32_t reverse = 0;
    // The wall-clock schedule of normal pacing: the sleeper's time (us) at
    // which the base timestamp is due, and the speed it was made for.
    bool scheduled = false;
    int64_t due_us = 0;
    uint32_t schedule_speed = 0;
    // Second play: when the last paced second ended, and how far the wall
    // time so far ran over the pace (us), taken off the next sleep so that
    // the time spent between sleeps and their overruns do not add up.
    std::chrono::steady_clock::time_point browse_mark{};
    int64_t browse_overrun_us = 0;
};

ACPlayClock::ACPlayClock(MessageTarget* owner, ReaderRunEvents& runs, Sleeper* sleeper)
    : owner_(owner), runs_(runs) {
    if (!sleeper) {
        own_sleeper_ = std::make_unique<MsSleep>();
        sleeper = own_sleeper_.get();
    }
    sleeper_ = sleeper;
}

ACPlayClock::~ACPlayClock() {
    Stop();
}

void ACPlayClock::Start(ACFilterClock* filter, ACAudioClock* sound) {
    if (thread_.joinable()) return;
    filter_ = filter;
    sound_ = sound;
    stop_ = 0;
    sleeper_->Resume();
    thread_ = std::thread([this] { Run(); });
}

void ACPlayClock::SetState(int index) {
    for (int i = kPlay; i <= kSecondPlay; ++i) states_[i].Reset();
    if (index >= 0 && index < kStates) states_[index].Set();
}

int ACPlayClock::PushDTS(int64_t timestamp, int64_t duration_ms, uint32_t reverse) {
    ACObjectLock lock(timestamps_);
    if (!runs_.AnySet()) return 1;
    return timestamps_.InsertDTS(timestamp, duration_ms, reverse);
}

void ACPlayClock::ClearDTS() {
    ACObjectLock lock(timestamps_);
    timestamps_.ClearDTS();
    ++clears_;
}

void ACPlayClock::Stop() {
    stop_ = 1;
    sleeper_->Interrupt();
    if (thread_.joinable()) thread_.join();
    for (Event& e : states_) e.Set();
    for (Event& e : states_) e.Reset();
}

void ACPlayClock::Sleep(int ms) {
    if (ms > 0) sleeper_->SleepMs(ms);
}

void ACPlayClock::Run() {
    if (!filter_) return;
    if (own_sleeper_) own_sleeper_->StartTimer();
    std::vector<Event*> events;
    for (Event& e : states_) events.push_back(&e);
    Walk walk;
    while (!stop_) {
        const int index = WaitAny(events, kIdleWaitMs);
        if (index == Event::kWaitTimeout || !HandleCommand(index, walk)) continue;
        if (walk.fresh && walk.pacing == Pacing::Normal) WaitForPictures();
        uint32_t clears = 0;
        if (!TakeTimestamp(&walk.timestamp, &walk.duration, &walk.reverse, &clears)) {
            if (walk.pacing == Pacing::Step) ReleaseStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyListSleepMs));
            continue;
        }
        // A stop consumes what is left as position 0; a marker is never a
        // position (a -1 read as 0 with duration 0 made the window report an
        // invalid time stamp), and after a stop it tells nobody anything.
        if (walk.base == -1 && IsTimestampMarker(walk.timestamp)) continue;
        Pace(walk);
        {
            // Taken before the list was cleared: a browse timestamp (second
            // play left during its paced sleep) is no longer the time of any
            // picture, and a recording-change marker told after the pictures'
            // flush would leave the slots' count of recordings one behind the
            // clock's (every picture then looked due, and was skipped). The
            // check and the telling are one step under the list's lock, so
            // that a flush comes before or after both.
            ACObjectLock lock(timestamps_);
            if ((walk.pacing == Pacing::SecondPlay || IsRecordingChange(walk.timestamp)) &&
                clears_ != clears)
                continue;
            filter_->CurDTS(walk.timestamp, walk.wait, static_cast<int>(walk.speed),
                            walk.reverse != 0);
        }
        if (walk.pacing == Pacing::Step) ReleaseStep();
        PostPosition(walk);
    }
    if (own_sleeper_) own_sleeper_->StopTimer();
}

// Applies one command; true when the pass goes on to take a timestamp.
bool ACPlayClock::HandleCommand(int index, Walk& walk) {
    // An armed walk keeps the pictures held through the commands before it.
    if (walk_target_.load() == 0) filter_->HoldToClock(false);
    walk.speed = kNormalSpeed;
    walk.pacing = Pacing::Normal;
    const bool was_second_play = walk.second_play;
    walk.second_play = index == kSecondPlay;
    switch (index) {
        case kPlay:
            if (walk.base == -1) {
                walk.base = 0;
                walk.fresh = true;
            }
            walk.speed = speed_;
            break;
        case kPlayKeepStop:
            walk.speed = speed_;
            break;
        case kSecondPlay:
            // The base restarts when second play begins, not on every pass, so
            // that its gaps are paced.
            if (!was_second_play) walk.base = 0;
            walk.pacing = Pacing::SecondPlay;
            break;
        case kStep:
            walk.scheduled = false;
            walk.pacing = Pacing::Step;  // the pictures are released once the step is timed
            return true;
        case kPause:
            walk.scheduled = false;
            if (sound_) sound_->Pause(1);
            filter_->PushFrame(ACFilterClock::kFreezeAtClock);
            filter_->OneFrame(0);
            return false;
        case kResumeAfterSeek:
            if (const int64_t target = walk_target_.exchange(0); target > 0) {
                RunWalk(target, walk_through_.load(), walk);
                return false;
            }
            states_[kPlay].Set();
            walk.base = 0;
            walk.fresh = true;
            walk.scheduled = false;
            break;
        case kStop:
            walk.base = -1;
            walk.scheduled = false;
            break;
        default:
            return false;
    }
    if (sound_) sound_->Pause(0);
    filter_->PushFrame(ACFilterClock::kFreezeNone);
    filter_->OneFrame(0);
    return true;
}

bool ACPlayClock::CommandPending() const {
    for (const Event& e : states_)
        if (e.IsSet()) return true;
    return false;
}

// The walk to a picture near `target`. The filter shows the first picture
// later than the clock, so the clock stops at the timestamp before that
// picture's; the picture's own timestamp stays in the list, so that a step
// from here shows the picture after it. The clock moves with every
// timestamp passed, so the windows decode and pass the pictures from the
// key frame on instead of filling up. Any command ends the walk where it
// stands.
void ACPlayClock::RunWalk(int64_t target, bool through, Walk& walk) {
    if (sound_) sound_->Pause(1);
    // The pictures wait for the clock, which stands still after the flush
    // until the first timestamps are in; held until the next command.
    filter_->HoldToClock(true);
    filter_->PushFrame(ACFilterClock::kFreezeNone);
    filter_->OneFrame(1);
    bool moved = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWalkWaitMs);
    int64_t head = kMarkerEndOfStream;
    while (!stop_ && !CommandPending()) {
        bool have_after = false;
        int64_t after = 0;
        {
            ACObjectLock lock(timestamps_);
            if (const ACDTSEntry* first = timestamps_.Head()) {
                head = first->timestamp;
                walk.duration = first->duration;
                for (const ACDTSEntry* e = first->next; e; e = e->next) {
                    if (e->timestamp != head) {
                        have_after = true;
                        after = e->timestamp;
                        break;
                    }
                }
                // The head is passed only when a later picture before the
                // target follows it.
                if (have_after && !IsTimestampMarker(head) && head < target &&
                    !IsTimestampMarker(after) && (through || after < target)) {
                    while (!timestamps_.IsEmpty() && timestamps_.Head()->timestamp == head)
                        timestamps_.PopDTS(nullptr, nullptr);
                } else if (have_after || IsTimestampMarker(head) || head >= target) {
                    break;  // the head is the picture to show
                } else {
                    have_after = false;  // wait for what follows the head
                }
            }
        }
        if (!have_after) {
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyListSleepMs));
            continue;
        }
        walk.timestamp = head;
        moved = true;
        filter_->CurDTS(head, 0, static_cast<int>(kNormalSpeed), false);
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWalkWaitMs);
    }
    if (!moved) {
        // Nothing before the picture at the head: that one is shown, and a
        // step from here takes its timestamp.
        if (IsTimestampMarker(head)) {
            walking_ = false;
            return;
        }
        walk.timestamp = head - 1;
        filter_->CurDTS(walk.timestamp, 0, static_cast<int>(kNormalSpeed), false);
        walk.base = std::max<int64_t>(1, head - kStepMinAdvanceMs);
    } else {
        walk.base = walk.timestamp;
    }
    walk.reverse = 0;
    walk.speed = kNormalSpeed;
    duration_ms_ = walk.duration;
    walking_ = false;
    PostPosition(walk);
}

// The pictures move on to the time the step reached: released only once the
// filter knows that time, so that no slot takes pictures by the time before.
void ACPlayClock::ReleaseStep() {
    if (sound_) sound_->Pause(0);
    filter_->PushFrame(ACFilterClock::kFreezeNone);
    filter_->OneFrame(1);
}

bool ACPlayClock::TakeTimestamp(int64_t* timestamp, int64_t* duration, uint32_t* reverse,
                                uint32_t* clears) {
    ACObjectLock lock(timestamps_);
    if (clears) *clears = clears_;
    if (timestamps_.IsEmpty()) return false;
    *timestamp = timestamps_.PopDTS(duration, reverse);
    if (!IsTimestampMarker(*timestamp)) duration_ms_ = *duration;
    return true;
}

void ACPlayClock::Pace(Walk& walk) {
    if (walk.base == -1) {
        walk.timestamp = 0;  // stopped: what is left is consumed as 0
    } else if (walk.timestamp == kMarkerLeave || walk.timestamp == kMarkerNewRecording) {
        walk.base = 0;
        walk.fresh = true;
        return;
    } else if (walk.timestamp < 0) {
        return;  // end of stream: below every timestamp, never waits
    }
    switch (walk.pacing) {
        case Pacing::Step:
            PaceStep(walk);
            break;
        case Pacing::SecondPlay:
            PaceSecondPlay(walk);
            break;
        case Pacing::Normal:
            PaceNormal(walk);
            break;
    }
}

// Moves on at least 30 ms (at most ten more timestamps), without sleeping.
// An empty list ends the step at the last timestamp taken.
void ACPlayClock::PaceStep(Walk& walk) {
    for (int i = 0; i < kStepMaxTakes; ++i) {
        if (walk.timestamp > walk.base && walk.timestamp - walk.base >= kStepMinAdvanceMs) break;
        int64_t t = 0, d = 0;
        uint32_t r = 0;
        if (!TakeTimestamp(&t, &d, &r)) break;
        walk.timestamp = t;
        walk.duration = d;
        walk.reverse = r;
    }
    walk.base = walk.timestamp;
}

// One whole second of recording passed since the base takes 40 ms. The base
// moves on by the whole seconds paced only, so that timestamps closer
// together than a second (every picture's, 40 ms apart) add up instead of
// each being a gap of no whole second.
void ACPlayClock::PaceSecondPlay(Walk& walk) {
    using std::chrono::steady_clock;
    walk.wait = 0;
    if (walk.base == 0) {
        walk.base = walk.timestamp;
        walk.browse_mark = steady_clock::now();
        walk.browse_overrun_us = 0;
        return;
    }
    if (walk.timestamp <= walk.base) return;
    const int64_t seconds = (walk.timestamp - walk.base) / 1000;
    if (seconds == 0) return;
    walk.base += seconds * 1000;
    const int64_t due_us =
        std::min<int64_t>(seconds, kSecondPlayMaxSeconds) * kSecondPlayMsPerSecond * 1000;
    auto since_us = [&walk] {
        return std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() -
                                                                     walk.browse_mark)
            .count();
    };
    const int64_t ask_us = due_us - since_us() - walk.browse_overrun_us;
    walk.wait = static_cast<int>((std::max<int64_t>(0, ask_us) + 500) / 1000);
    Sleep(walk.wait);
    // A stall longer than the pace is not made up for.
    walk.browse_overrun_us =
        std::clamp<int64_t>(walk.browse_overrun_us + since_us() - due_us, 0, due_us);
    walk.browse_mark = steady_clock::now();
}

// Without sound the timestamps are paced on a wall-clock schedule: each is
// due its gap scaled by the speed after the one before, so the sleeps'
// rounding and the time spent between them never add up (x16 would otherwise
// play at x13). With sound the heard position sets the pace.
void ACPlayClock::PaceNormal(Walk& walk) {
    const uint32_t v = IsAllowedSpeed(walk.speed) ? walk.speed : kNormalSpeed;
    walk.speed = v;
    const int64_t t = walk.timestamp;
    if (walk.base == -1) return;  // stopped: what is left passes unpaced
    int64_t gap = 0;
    if (walk.fresh) {
        walk.fresh = false;
        walk.base = t;
        walk.scheduled = false;
    } else {
        gap = t > walk.base ? t - walk.base : 0;
    }
    int64_t audio = 0;
    if (sound_) {
        sound_->SetSpeed(static_cast<int>(v));
        audio = sound_->GetAudioClock();
    }
    if (audio == 0) {
        gap = std::min<int64_t>(gap, kMaxGapMs);
        if (gap <= kMinGapMs) return;  // not paced; the base stays
        PaceByWallClock(walk, gap, v);
    } else {
        PaceBySound(walk, std::min<int64_t>(gap, kMaxGapMs), audio, v);
    }
    walk.base = std::max(walk.base, t);
}

void ACPlayClock::PaceByWallClock(Walk& walk, int64_t gap, uint32_t speed) {
    const int64_t now = sleeper_->NowUs();
    if (!walk.scheduled || walk.schedule_speed != speed ||
        now - walk.due_us > int64_t{kMaxLagMs} * 1000) {
        walk.scheduled = true;
        walk.schedule_speed = speed;
        walk.due_us = now;
    }
    walk.due_us += gap * 1000 * kNormalSpeed / speed;
    const int64_t ahead_us = walk.due_us - now;
    walk.wait = ahead_us > 0 ? static_cast<int>((ahead_us + 500) / 1000) : 0;
    Sleep(walk.wait);
}

// With sound the schedule goes on as long as it stays within kMinGapMs of
// the sound being heard, and is moved to the sound when it does not: the
// pictures follow the sound without taking on the steps in which its
// position is learnt.
void ACPlayClock::PaceBySound(Walk& walk, int64_t gap, int64_t audio, uint32_t speed) {
    const int64_t now = sleeper_->NowUs();
    const int64_t lead = walk.timestamp > audio
                             ? std::min<int64_t>(walk.timestamp - audio, kMaxGapMs)
                             : 0;  // ms of recording the picture lies ahead of the sound
    const int64_t by_sound = now + lead * 1000 * kNormalSpeed / speed;
    if (!walk.scheduled || walk.schedule_speed != speed) {
        walk.scheduled = true;
        walk.schedule_speed = speed;
        walk.due_us = by_sound;
    } else {
        walk.due_us += gap * 1000 * kNormalSpeed / speed;
        if (std::llabs(walk.due_us - by_sound) > int64_t{kMinGapMs} * 1000) walk.due_us = by_sound;
    }
    const int64_t ahead_us = walk.due_us - now;
    walk.wait = ahead_us > 0 ? static_cast<int>((ahead_us + 500) / 1000) : 0;
    Sleep(walk.wait);
}

// Holds the first timestamp of a run until the slots can show its pictures,
// so that a run starts with every channel at that moment. In reverse play a
// group shows only once it is decoded whole, and its times arrive latest
// first: the earliest is the one to wait for, so the list's head is looked
// at again on every pass.
void ACPlayClock::WaitForPictures() {
    const int64_t until = SteadyNowMs() + kPrerollMs;
    while (!stop_ && SteadyNowMs() < until) {
        int64_t head;
        {
            ACObjectLock lock(timestamps_);
            if (timestamps_.IsEmpty()) return;
            head = timestamps_.PeekDTS();
        }
        if (head < 0 || !filter_->PicturesBehind(head)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyListSleepMs));
    }
}

// Markers are always posted; ordinary timestamps when their second changes.
void ACPlayClock::PostPosition(Walk& walk) {
    if (!owner_) return;
    const WParam seconds = static_cast<WParam>(walk.duration / 1000);
    if (IsTimestampMarker(walk.timestamp)) {
        owner_->Post(mainmsg::kPosition, seconds, static_cast<LParam>(walk.timestamp));
        walk.posted_second = -1;  // the next recording's first second is posted
        return;
    }
    const int64_t second = walk.timestamp / 1000;
    if (second == walk.posted_second) return;
    walk.posted_second = second;
    owner_->Post(mainmsg::kPosition, seconds,
                 mainmsg::PositionParam(walk.timestamp, walk.reverse != 0));
}
