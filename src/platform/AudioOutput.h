#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// A stream of signed PCM to the sound device. Write blocks until the device
// has room, so a loop of writes runs at the stream's pace. SetRate changes
// the playback rate of the bytes that follow (a speed change plays the same
// samples faster and higher). Used by one output thread; only Interrupt may
// be called from another.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Opens a stream of 8- or 16-bit samples. False when there is no device.
    virtual bool Open(int channels, int rate, int bits) = 0;
    virtual void Close() = 0;
    virtual bool SetRate(int rate) = 0;
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    // Drops what is buffered but not yet heard.
    virtual void Discard() = 0;
    // How long sound written now takes until it is heard (ms): what the
    // device holds and its own delay. 0 when unknown.
    virtual int LatencyMs() { return 0; }
    // Makes a Write that waits for room return at once, without writing the
    // rest (or the next Write that would wait, when none waits now), so that
    // the output thread can be stopped while the device does not take data.
    virtual void Interrupt() {}
};

// Plays through the PulseAudio server ($PULSE_SERVER or the session's default
// server). A failed Open leaves `Error()` naming the cause. A new rate opens
// a new stream before the old one closes, so the server's sink never falls
// idle in between. No call waits on the server for long: connecting gives
// up after kPulseConnectTimeoutMs, and a Write fails once the server has
// taken no sound for a second (it died, or it stopped answering).
class PulseAudioOutput : public AudioOutput {
  public:
    // `autospawn`: whether connecting may start a server of the user's (the
    // first connection may; attempts to reconnect do not).
    explicit PulseAudioOutput(std::string app_name = "Varrow", bool autospawn = true);
    ~PulseAudioOutput() override;
    bool Open(int channels, int rate, int bits) override;
    void Close() override;
    bool SetRate(int rate) override;
    bool Write(const uint8_t* data, size_t size) override;
    void Discard() override;
    void Interrupt() override;
    int LatencyMs() override;
    const std::string& Error() const { return error_; }
    void SetAutospawn(bool autospawn) { autospawn_ = autospawn; }

  private:
    struct Stream;
    // Swaps in a new stream; the old one is closed after the swap.
    void Replace(std::unique_ptr<Stream> stream);

    std::mutex stream_mutex_;  // guards stream_ against Interrupt
    std::unique_ptr<Stream> stream_;
    std::string app_name_;
    bool autospawn_ = true;
    std::string error_;
    int channels_ = 1;
    int bits_ = 16;
};

// No device: every write takes as long as the sound would last, so whatever
// feeds the output runs at the same pace as with a device.
class PacedNullOutput : public AudioOutput {
  public:
    bool Open(int channels, int rate, int bits) override;
    void Close() override {}
    bool SetRate(int rate) override;
    bool Write(const uint8_t* data, size_t size) override;
    void Discard() override {}

  private:
    int frame_bytes_ = 2;
    int bytes_per_second_ = 16000;
};
