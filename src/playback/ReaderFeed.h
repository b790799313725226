#pragma once

#include <bitset>
#include <cstdint>

#include "engine/TimestampMarkers.h"
#include "playback/PlaybackState.h"

class ACMovieFilter;
class ACPlayClock;
class ACSoundPlayer;
class ReaderPanels;

// The engine objects the readers feed.
struct PlaybackEngine {
    ACMovieFilter* filter = nullptr;
    ACSoundPlayer* sound = nullptr;  // may be null: no sound
    ACPlayClock* clock = nullptr;
};

// Engine time in reverse play: the time left from `time` to the end of the
// recording (`duration` - `time`, both in one unit). A damaged duration
// (negative, infinite, shorter than the packets) neither overflows nor gives
// a time below 0, which would read as a marker.
int64_t ReversedTime(int64_t duration, int64_t time);

// The reader threads' side of the engine and the panels: pushes retried
// until accepted, markers, flushes, the feeding rules by speed and mode, and
// the hand-over of timed records. One per reader thread.
class ReaderFeed {
  public:
    static constexpr int kMediaRetryMs = 1;   // between refused packet pushes
    static constexpr int kMarkerRetryMs = 2;  // between refused markers and clock pushes
    static constexpr int kFastSpeed = 33;     // from this SpeedValue on only key frames are fed

    ReaderFeed(PlaybackState& state, const PlaybackEngine& engine, ReaderPanels& panels);

    // Pushes, retried until accepted; false when a quit or flush request
    // broke the retry loop. A video packet of a declared picture size the
    // channel filter cannot show is dropped, and the panels are told once
    // per slot and recording.
    bool PushVideo(int slot, int32_t codec, int64_t time_ms, const uint8_t* data, int size,
                   int width, int height, bool reverse);
    bool PushAudio(int slot, int32_t codec, int64_t time_ms, const uint8_t* data, int size);
    bool PushClock(int64_t time_ms, int64_t duration_ms, bool reverse);
    // A marker (-1, -2, -3) to the audio output, the channel filter and the clock.
    void SendMarker(int64_t marker);
    // Empties the sound player, the channel filter and the clock, in that order.
    void Flush();
    // Serves a pending flush request: flushes, and when the request also
    // pauses, resets the reader's run event. True when the reader goes on
    // reading now.
    bool ServeFlushRequest(Event& run);
    // Tells the map ("Seek") and the sensor panel ("Clear") to drop what they drew.
    void SendPanelMarkers();
    // After a seek: leave second play and return to normal speed.
    void ReturnToNormalSpeed();
    // Once a seek has flushed: plays on from it, or browses on from it when
    // second play starts there.
    void ResumeAfterSeek();
    // A seek the recording cannot serve (no duration): a play command
    // waiting for it plays on from where the reader stands.
    void SeekNotServed();
    // The file time (ms) of the picture on screen that a seek to the current
    // position goes on from, taken once; -1 when none was given.
    int64_t TakeScreenPosition();
    // After the seek to the second of `file_ms`: pictures before it (in the
    // new direction) are neither timed by the clock nor shown.
    void ShowFrom(int64_t file_ms, int64_t duration_ms, bool reverse);

    // Whether a video packet of the slot is fed at the current speed and mode.
    bool FeedsVideo(int slot, bool key) const;
    // Whether audio is heard at the current speed and mode.
    bool PlaysAudio() const;
    // Hands a data packet over when it is a timed record. `time_ms` is the
    // packet's time for the map, `local_start_s` the recording's start read
    // as local time.
    void HandOverRecord(const uint8_t* data, int size, int64_t time_ms, int64_t local_start_s);

    // Waits until the run event is set or a quit is requested (a reader may
    // reset its own event just after the quit set it).
    void WaitToRun(Event& run) const;

    bool Interrupted() const { return state_.quit_request.load() || state_.flush_request.load(); }
    PlaybackState& State() { return state_; }
    ReaderPanels& Panels() { return panels_; }
    const PlaybackEngine& Engine() const { return engine_; }

  private:
    template <typename Push>
    bool Retry(int sleep_ms, Push push);

    PlaybackState& state_;
    PlaybackEngine engine_;
    ReaderPanels& panels_;
    bool gps_withheld_ = false;  // a run of GPS records is being withheld in second play
    int64_t show_from_ms_ = 0;   // engine time: earlier times are not pushed to the clock
    std::bitset<kPlaybackSlots> size_refused_;  // slots told about, since the recording opened
};

// The second to seek to for going on from the picture at `file_ms`: its own
// second forward; in reverse the next one, as reverse reading starts with
// the group before the key frame it is positioned on.
int ScreenSeekSecond(int64_t file_ms, int64_t duration_ms, bool reverse);

// Whether the channel filter shows pictures of a declared size: within the
// accepted bounds and its picture buffer. 0 x 0 (no size declared) passes.
bool ShowablePictureSize(int width, int height);
