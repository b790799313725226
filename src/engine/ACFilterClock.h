#pragma once

#include <cstdint>

// What the master clock asks of the channel filter: the current clock state
// after each timestamp, freezing the pictures (pause) and step mode.
// ACMovieFilter implements it; every operation is an atomic store or an event
// signal, safe from the clock thread.
class ACFilterClock {
  public:
    // Ways the pictures stand still. A pause stands at the clock: a slot
    // that fell behind (a busy machine decodes late) first shows the
    // picture of the clock's moment, so every slot stands on one moment and
    // a step from there moves each of them one picture. A press that goes
    // on from the picture on screen stands on that picture at once.
    static constexpr int kFreezeNone = 0;
    static constexpr int kFreezeAtClock = 1;
    static constexpr int kFreezeOnScreen = 2;

    virtual ~ACFilterClock() = default;
    // Timestamp (ms), the clock's last paced wait (ms), speed (16 = normal), reverse play.
    virtual void CurDTS(int64_t timestamp, int wait_ms, int speed, bool reverse) = 0;
    // kFreezeNone, kFreezeAtClock or kFreezeOnScreen; a freeze at the clock
    // does not replace one on screen already in force.
    virtual void PushFrame(int freeze) = 0;
    virtual void OneFrame(int step) = 0;
    // While set, no picture is shown ahead of the clock, however far ahead
    // it lies (a walk to a picture moves the clock in jumps).
    virtual void HoldToClock(bool hold) { (void)hold; }
    // True while a slot that was given the picture of `timestamp` (or a later
    // one) cannot show it yet: it is still being decoded, or, in reverse
    // play, its group is not complete. The clock holds its first timestamp
    // after a start, a seek or a new recording until this is false.
    virtual bool PicturesBehind(int64_t /*timestamp*/) { return false; }
};
