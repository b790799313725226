#pragma once

#include <cstdint>

// What the master clock asks of the sound player: silence or sound, the
// playback speed (16 = normal) and the time of the sound being heard (ms;
// 0 = no audio clock). ACSoundPlayer implements it.
class ACAudioClock {
  public:
    virtual ~ACAudioClock() = default;
    virtual void Pause(int pause) = 0;
    virtual void SetSpeed(int speed) = 0;
    virtual int64_t GetAudioClock() = 0;
};
