#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "engine/ReaderRunEvents.h"
#include "platform/Event.h"

constexpr int kPlaybackSlots = 12;
constexpr int kNormalSpeedValue = 16;  // SpeedValue of x1
constexpr int kNormalSpeedPosition = 4;

// Playback state shared by the owner (the main window's thread, which writes
// the requests) and the reader threads (which serve and clear them).
//
// Integer flags are atomics: each request is set by the owner and cleared by
// the reader that serves it; AtEnd is set by the readers. File names and
// export paths are strings guarded by `names_mutex`.
struct PlaybackState {
    std::atomic<RecordingContainer> reader_format{RecordingContainer::Kvr};
    std::atomic<int> reverse_mode{0};
    std::atomic<int> master_slot{0};
    std::atomic<int> audio_slot{0};
    std::array<std::atomic<int>, kPlaybackSlots> channel_closed{};

    std::atomic<int> quit_request{0};
    std::atomic<int> flush_request{0};
    std::atomic<int> pause_after_flush{0};
    std::atomic<int> seek_request{0};
    std::atomic<int> seek_second{0};  // -1 and -2: the current position
    std::atomic<int> at_end{0};
    std::atomic<int> speed_value{kNormalSpeedValue};
    // The picture on screen when a play command asked to go on from it (a
    // turn of direction, second play starting or ending): its time on the
    // file's time line (ms), -1 for none. Set by the owner with a seek to the
    // current position, taken by the reader serving it.
    std::atomic<int64_t> screen_ms{-1};
    // Set by the owner with a seek that second play starts from: the reader
    // serving it browses on instead of leaving second play.
    std::atomic<int> seek_browses{0};
    // Set by the owner with a seek that restarts play at a new speed: the
    // reader serving it keeps the speed instead of returning to x1.
    std::atomic<int> seek_keeps_speed{0};
    // Set by the owner when the clock waits for the seek to play: a reader
    // that cannot serve the seek plays on without it.
    std::atomic<int> play_after_seek{0};

    Event second_play{Event::Reset::Manual};  // set: key frames only, no sound, no GPS
    ReaderRunEvents run_events;

    // The names, guarded by names_mutex. Index 0 of the per-channel arrays
    // is the AVI family, 1 the FLV family.
    mutable std::mutex names_mutex;
    std::string requested_kvr;
    std::string current_kvr;
    std::array<std::array<std::string, kPlaybackSlots>, 2> requested_channels;
    std::array<std::array<std::string, kPlaybackSlots>, 2> current_channels;
    std::array<std::string, kPlaybackSlots>
        export_paths;  // shorter than 5 characters: not exported

    static int ChannelIndex(RecordingContainer family) {
        return family == RecordingContainer::Flv ? 1 : 0;
    }
};
