#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "playback/PlaybackState.h"
#include "playback/ReaderFeed.h"

class ReaderPanels;

// Play modes, as the play buttons show them.
enum PlayModeValue {
    kStopped = 0,
    kPlayingForward = 1,
    kPausedForward = 2,
    kPlayingReverse = 3,
    kPausedReverse = 4
};

constexpr int kSpeedPositions = 9;
// "1/16" to "x16" for speed positions 0 to 8.
const char* SpeedLabel(int position);

// The player: owns the shared playback state and the three reader threads,
// and turns the transport commands into changes of that state, the reader
// run events and the clock's state. Every command runs on the owner's
// thread; the readers act on it at their next packet.
class Player {
  public:
    struct Hooks {
        // Asks the owner to choose a recording when none is requested (the
        // first row of the list); the owner calls PlayRecording or nothing.
        std::function<void()> pick_recording;
        // The requested KVR file does not exist (the owner shows the message).
        std::function<void(const std::string& path)> file_missing;
        // Stop resets the sensor panel.
        std::function<void()> stopped;
        // The speed position changed (the owner shows the label).
        std::function<void(int position)> speed_changed;
    };

    // The state is the owner's: the engine objects were made with its run events.
    Player(PlaybackState& state, const PlaybackEngine& engine, ReaderPanels& panels,
           Hooks hooks = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    PlaybackState& State() { return state_; }
    int PlayMode() const { return play_mode_; }
    int SpeedPosition() const { return speed_position_; }

    // Play in a direction; pressed again while playing that way, pause. In
    // second play, either goes on at normal speed from the picture on screen.
    void PlayForward();
    void PlayReverse();
    // Pauses in the running direction (second play included); nothing when
    // not playing.
    void Pause();
    void Stop();
    void Step();
    // One picture back or forward in the recording from the one on screen,
    // paused there and playing forward from there on play. Back: the
    // readers seek to the key frame before it and the clock walks up to it.
    // Forward: a pause and the step command; from reverse play, a walk as
    // for back. Nothing while stopped.
    void StepBack();
    void StepForward();
    // Moves `delta_ms` from the picture on screen, within the recording:
    // while playing by a seek to the key frame at or before the new time,
    // while paused to the first picture at or after it, staying paused.
    void SeekBy(int64_t delta_ms);
    // The file time (ms) of the picture on screen; -1 when there is none.
    int64_t ShownFileTimeMs() const;
    void SecondPlay();
    void SetSpeedPosition(int position);
    void SeekToSecond(int second);
    void SelectAudioChannel(int slot) { state_.audio_slot = slot; }
    void SetChannelClosed(int slot, bool closed);

    // Plays a recording: a KVR file, or an AVI or FLV set (one path per slot,
    // "" for none) with its master slot. From `second` on when it is >= 0.
    void PlayKvr(const std::string& path, int second = -1, bool reverse = false);
    void PlayChannelSet(RecordingContainer family,
                        const std::array<std::string, kPlaybackSlots>& paths, int master_slot,
                        int second = -1, bool reverse = false);

    // Asks every reader to quit and waits for them.
    void Shutdown();
    // Whether the family's reader thread is running (for tests and the owner).
    bool ReaderRunning(RecordingContainer family) const {
        return readers_[IndexOf(family)].running.load();
    }
    // The exit code of the family's last reader thread; 0 while none ended.
    int ReaderExitCode(RecordingContainer family) const {
        return readers_[IndexOf(family)].exit_code.load();
    }

  private:
    struct ReaderThread {
        std::thread thread;
        std::atomic<bool> running{false};  // set by the owner, cleared by the thread as it ends
        std::atomic<int> exit_code{0};
    };

    void PlayDirection(bool reverse);
    void Pause(int paused_mode);
    // Asks the reader to go on from file time `file_ms` of the pictures
    // (a seek that knows where the pictures stand; -1: where it reads).
    void RequestSeekFrom(int64_t file_ms, bool reverse);
    // Where the pictures stand for a new start from the screen: the picture
    // on screen, or the start asked for when none of it is shown yet.
    int64_t ScreenOrStartMs() const;
    // Plays on from the picture on screen with what the reader feeds now:
    // the pictures queued for the old direction, feed or browse are never
    // shown. `keep_speed`: the seek keeps the speed set.
    void PlayFromScreen(bool reverse, bool keep_speed);
    // Whether the reader feeds key frames only at speed position `position`.
    static bool KeyFramesOnlyAt(int position);
    bool HasRequest() const;
    bool RequestDiffersFromCurrent() const;
    // The first half of a start: the flags and the flush. A seek is asked
    // for after it (a seek served before the flush would be undone by it),
    // then RunReader.
    void PrepareStart(bool flush);
    void RunReader();
    void StartPlayback(bool flush);
    void EnsureReader(RecordingContainer family);
    void ApplySpeedPosition(int position);
    void WalkTo(int64_t file_ms, bool through);
    // A walk asked for lately has not yet reached its picture: the picture
    // on screen is one on the way, not where the user stands.
    bool WalkBusy() const;
    void CancelWalk();
    void RequestRecording(RecordingContainer family, int second, bool reverse);

    PlaybackState& state_;
    PlaybackEngine engine_;
    ReaderPanels& panels_;
    Hooks hooks_;
    int play_mode_ = kStopped;
    int speed_position_ = kNormalSpeedPosition;
    std::chrono::steady_clock::time_point walk_requested_{};
    bool feed_changed_ = false;  // the speed changed what is fed while paused
    int64_t start_ms_ = -1;  // file time the last start or seek shows from (-1: unknown)
    std::array<ReaderThread, kContainerCount> readers_;
};
