#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The system mixer's output line: volume per channel (0 to 65535) and mute,
// with a notification whenever either changes (from any program). The
// notification runs on the mixer's own thread and must not call back into
// the mixer.
class Mixer {
  public:
    using ChangeCallback = std::function<void()>;
    static constexpr int kMaxVolume = 65535;

    virtual ~Mixer() = default;
    // False when there is no sound server or no output line.
    virtual bool Open(ChangeCallback on_change) = 0;
    virtual void Close() = 0;
    virtual bool GetVolume(int* left, int* right) = 0;
    virtual bool SetVolume(int left, int right) = 0;
    virtual bool HasMute() = 0;
    virtual bool GetMute(bool* muted) = 0;
    virtual bool SetMute(bool muted) = 0;
};

// A PulseAudio sink: the server's default sink, or the named one. Volume
// 0..65535 maps to 0..PA_VOLUME_NORM (louder settings read back as 65535).
// No call waits on the server for long (see PulseWait.h): when the server
// dies or stops answering, calls fail at once, and every few seconds one of
// them tries to reach it again, so the mixer works again when it is back.
class PulseMixer : public Mixer {
  public:
    explicit PulseMixer(std::string sink_name = "");
    ~PulseMixer() override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    bool Open(ChangeCallback on_change) override;
    void Close() override;
    bool GetVolume(int* left, int* right) override;
    bool SetVolume(int left, int right) override;
    bool HasMute() override;
    bool GetMute(bool* muted) override;
    bool SetMute(bool muted) override;
    const std::string& Error() const { return error_; }

    // The conversions between the two volume scales.
    static unsigned ToPulse(int volume);
    static int FromPulse(unsigned volume);

    struct State;

  private:
    bool Reachable();
    bool Finish(bool ok);

    std::unique_ptr<State> state_;
    std::string sink_name_;
    std::string error_;
    ChangeCallback on_change_;  // kept to reconnect with
    // When the server was last lost (or last tried again); none while it is there.
    std::optional<std::chrono::steady_clock::time_point> lost_at_;
};
