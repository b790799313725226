#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/VideoSink.h"
#include "platform/MsSleep.h"
#include "playback/Player.h"
#include "playback/PlayerCore.h"
#include "playback/ReaderPanels.h"

// A window that keeps what a slot showed: the distinct timestamps of the
// decoded pictures presented, in order (repaints and the blank picture are
// not counted).
class ShownPicturesSink : public VideoSink {
  public:
    explicit ShownPicturesSink(ClientSize size = {352, 288}) : size_(size) {}
    ClientSize GetClientSize() const override { return size_; }
    void Present(VideoImage image) override;
    bool WantsPixels() const override { return false; }  // only the timestamps count

    std::vector<int64_t> Shown() const;
    size_t ShownCount() const;
    // The latest shown timestamp; false before the first picture.
    bool Latest(int64_t* timestamp) const;
    void Clear();

  private:
    const ClientSize size_;
    mutable std::mutex mutex_;  // guards shown_
    std::vector<int64_t> shown_;
};

// The player assembly without a window: a PlayerCore with twelve recording
// windows and the sound device's real output (when a sound server is there),
// counting what it shows and hears. For the command-line tool, the tests and
// the benchmarks.
class HeadlessPlayer {
  public:
    struct Options {
        bool untimed = false;  // the clock skips its sleeps (benchmarks only)
        bool sound = true;
        ClientSize window{352, 288};
    };
    struct SlotStats {
        int slot = 0;
        size_t shown = 0;
        int64_t first_ms = 0;
        int64_t last_ms = 0;
    };

    using ShutdownTimes = PlayerCore::ShutdownTimes;

    explicit HeadlessPlayer(Options options);
    // Shuts down if Shutdown was not called.
    ~HeadlessPlayer();
    HeadlessPlayer(const HeadlessPlayer&) = delete;
    HeadlessPlayer& operator=(const HeadlessPlayer&) = delete;

    // Stops the readers, the clock, the filter's threads and the sound player,
    // in the main window's order; only the first call does anything.
    ShutdownTimes Shutdown();

    PlayerCore& Core() { return *core_; }
    PlaybackState& State() { return core_->State(); }
    ShownPicturesSink& Window(int slot) { return sinks_[slot]; }
    const RecordingReaderPanels& Panels() const { return panels_; }
    // Exports [from, to) seconds of the given slots of the recording that is
    // requested into `paths` (per slot, "" for none) and waits until the
    // export ended; false with the cause when it was refused or failed, or
    // did not end in time (it is then cancelled).
    bool Export(const std::array<std::string, kPlaybackSlots>& paths, int from, int to,
                int timeout_ms, std::string* error);

    // Waits until the reader reached the end and every slot has shown all
    // it was given (or no picture was shown for `quiet_ms`), or until
    // `timeout_ms` passed; true when the end was reached.
    bool WaitForEnd(int timeout_ms, int quiet_ms = 500);
    // The reader of the requested recording ended without playing it (no
    // file of it could be opened); WaitForEnd returns false at once then.
    bool ReaderGaveUp() const;
    // Slots that showed at least one picture, ascending.
    std::vector<SlotStats> Stats() const;
    int64_t MaxSkewMs() const { return max_skew_ms_.load(); }
    int Positions() const { return positions_.load(); }
    int64_t LastPositionValue() const { return last_position_.load(); }
    int64_t AudioMs() const;
    // Position messages (lParam) in arrival order.
    std::vector<int64_t> PositionValues() const;

  private:
    class CountingOutput;
    void CountPosition(qint64 position);
    void SampleSkew();
    size_t TotalShown() const;

    Options options_;
    RecordingReaderPanels panels_;
    FixedEngineSettings settings_;
    std::array<ShownPicturesSink, kPlaybackSlots> sinks_;
    std::unique_ptr<Sleeper> sleeper_;
    std::atomic<int64_t> audio_us_{0};  // non-silent sound written to the device
    std::unique_ptr<PlayerCore> core_;

    std::atomic<int> positions_{0};
    std::atomic<int64_t> last_position_{0};
    mutable std::mutex positions_mutex_;  // guards position_values_
    std::vector<int64_t> position_values_;
    std::atomic<int64_t> max_skew_ms_{0};
    std::atomic<bool> stop_sampling_{false};
    std::thread sampler_;
    bool shut_down_ = false;
};
