#include "playback/Player.h"

#include <algorithm>
#include <filesystem>

#include "engine/ACMovieFilter.h"
#include "engine/ACPlayClock.h"
#include "engine/ACSoundPlayer.h"
#include "playback/ChannelSetReader.h"
#include "playback/KvrReader.h"
#include "playback/ReaderFeed.h"

namespace {
const char* const kSpeedLabels[kSpeedPositions] = {"1/16", "1/8", "1/4", "1/2", "x1",
                                                   "x2",   "x4",  "x8",  "x16"};
}  // namespace

const char* SpeedLabel(int position) {
    return position >= 0 && position < kSpeedPositions ? kSpeedLabels[position] : "";
}

Player::Player(PlaybackState& state, const PlaybackEngine& engine, ReaderPanels& panels,
               Hooks hooks)
    : state_(state), engine_(engine), panels_(panels), hooks_(std::move(hooks)) {}

Player::~Player() {
    Shutdown();
}

bool Player::HasRequest() const {
    std::lock_guard lock(state_.names_mutex);
    const RecordingContainer family = state_.reader_format.load();
    if (family == RecordingContainer::Kvr) return !state_.requested_kvr.empty();
    for (const std::string& path : state_.requested_channels[PlaybackState::ChannelIndex(family)])
        if (!path.empty()) return true;
    return false;
}

bool Player::RequestDiffersFromCurrent() const {
    std::lock_guard lock(state_.names_mutex);
    const RecordingContainer family = state_.reader_format.load();
    if (family == RecordingContainer::Kvr) return state_.requested_kvr != state_.current_kvr;
    const int names = PlaybackState::ChannelIndex(family);
    return state_.requested_channels[names] != state_.current_channels[names];
}

void Player::Pause(int paused_mode) {
    state_.second_play.Reset();
    state_.seek_browses = 0;
    engine_.clock->SetState(ACPlayClock::kPause);
    play_mode_ = paused_mode;
}

void Player::Pause() {
    if (play_mode_ == kPlayingForward) Pause(kPausedForward);
    if (play_mode_ == kPlayingReverse) Pause(kPausedReverse);
}

void Player::PlayForward() {
    if (play_mode_ == kPlayingForward && !state_.second_play.IsSet()) return Pause(kPausedForward);
    PlayDirection(false);
}

void Player::PlayReverse() {
    if (play_mode_ == kPlayingReverse && !state_.second_play.IsSet()) return Pause(kPausedReverse);
    PlayDirection(true);
}

void Player::RequestSeekFrom(int64_t file_ms, bool reverse) {
    state_.screen_ms = file_ms;
    state_.seek_second = reverse ? -2 : -1;
    state_.seek_request = 1;
    start_ms_ = file_ms;
}

int64_t Player::ScreenOrStartMs() const {
    // The clock has not moved since the last flush: what stands on screen
    // is from before the start or seek, which the reader already served.
    const int64_t shown = engine_.filter->ClockTimestamp() > 0 ? ShownFileTimeMs() : -1;
    return shown >= 0 ? shown : start_ms_;
}

void Player::PlayDirection(bool reverse) {
    state_.run_events.ResetAll();
    if (!HasRequest() && hooks_.pick_recording) hooks_.pick_recording();
    state_.at_end = 0;
    if (!HasRequest()) return;
    if (state_.reader_format.load() == RecordingContainer::Kvr) {
        std::string path;
        {
            std::lock_guard lock(state_.names_mutex);
            path = state_.requested_kvr;
        }
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            // Playing on would meet the missing file at once and end the reader.
            if (hooks_.file_missing) hooks_.file_missing(path);
            return;
        }
    }
    state_.quit_request = 0;
    const bool turning = reverse ? (play_mode_ == kPlayingForward || play_mode_ == kPausedForward)
                                 : (play_mode_ == kPlayingReverse || play_mode_ == kPausedReverse);
    // Second play fed key frames only and queued seconds of them ahead:
    // normal play starts over at the picture on screen.
    const bool browsing = state_.second_play.IsSet() && play_mode_ != kStopped;
    const bool same_recording = !RequestDiffersFromCurrent();
    if ((turning || browsing || feed_changed_) && same_recording) {
        PlayFromScreen(reverse, feed_changed_);
    } else {
        state_.reverse_mode = reverse ? 1 : 0;
        StartPlayback(!same_recording);
    }
    feed_changed_ = false;
    play_mode_ = reverse ? kPlayingReverse : kPlayingForward;
}

void Player::PlayFromScreen(bool reverse, bool keep_speed) {
    // The pictures stand from here on, and the picture on screen is the one
    // the press was on. The clock waits for the reader's seek, which resumes
    // it; it is paused before the seek is asked for, as the reader may serve
    // the seek at once.
    engine_.filter->PushFrame(ACFilterClock::kFreezeOnScreen);
    const int64_t from = ScreenOrStartMs();
    engine_.clock->SetState(ACPlayClock::kPause);
    PrepareStart(true);
    state_.play_after_seek = 1;
    state_.seek_keeps_speed = keep_speed ? 1 : 0;
    state_.reverse_mode = reverse ? 1 : 0;
    RequestSeekFrom(from, reverse);
    RunReader();
}

bool Player::KeyFramesOnlyAt(int position) {
    return (1 << position) >= ReaderFeed::kFastSpeed;
}

void Player::PrepareStart(bool flush) {
    CancelWalk();
    state_.play_after_seek = 0;
    state_.flush_request = flush ? 1 : 0;
    state_.second_play.Reset();
    state_.seek_browses = 0;
    state_.pause_after_flush = 0;
}

void Player::RunReader() {
    const RecordingContainer family = state_.reader_format.load();
    state_.run_events.For(family).Set();
    EnsureReader(family);
}

void Player::StartPlayback(bool flush) {
    PrepareStart(flush);
    RunReader();
    engine_.clock->SetState(ACPlayClock::kPlay);
}

void Player::Stop() {
    CancelWalk();
    state_.second_play.Reset();
    state_.seek_browses = 0;
    state_.pause_after_flush = 1;
    state_.flush_request = 1;
    engine_.clock->SetState(ACPlayClock::kStop);
    if (hooks_.stopped) hooks_.stopped();
    {
        std::lock_guard lock(state_.names_mutex);
        state_.current_kvr.clear();
        for (auto& names : state_.current_channels)
            for (std::string& path : names) path.clear();
    }
    ApplySpeedPosition(kNormalSpeedPosition);
    feed_changed_ = false;
    state_.reverse_mode = 0;
    play_mode_ = kStopped;
}

void Player::Step() {
    if (!HasRequest() && hooks_.pick_recording) hooks_.pick_recording();
    state_.second_play.Reset();
    const RecordingContainer family = state_.reader_format.load();
    EnsureReader(family);
    engine_.clock->SetState(ACPlayClock::kStep);
    state_.run_events.For(family).Set();
}

namespace {
// Pictures lie further apart than this; it absorbs the rounding of a
// reversed time read back as a file time.
constexpr int64_t kReverseToleranceMs = 5;
}  // namespace

int64_t Player::ShownFileTimeMs() const {
    if (play_mode_ == kStopped) return -1;
    int64_t shown = engine_.filter->ShownTimestamp(state_.master_slot.load());
    for (int slot = 0; slot < kPlaybackSlots && shown <= 0; ++slot)
        shown = engine_.filter->ShownTimestamp(slot);
    if (shown <= 0) return -1;
    if (play_mode_ != kPlayingReverse && play_mode_ != kPausedReverse) return shown;
    const int64_t duration = engine_.clock->DurationMs();
    return duration > 0 ? std::max<int64_t>(0, duration - shown) : -1;
}

bool Player::WalkBusy() const {
    // A walk whose seek is never served (a file without a duration) stops
    // counting after this.
    constexpr auto kWalkBusyLimit = std::chrono::seconds(1);
    return engine_.clock->Walking() &&
           std::chrono::steady_clock::now() - walk_requested_ < kWalkBusyLimit;
}

void Player::CancelWalk() {
    engine_.clock->WalkTo(0, false);
}

void Player::StepBack() {
    if (WalkBusy()) return;
    const int64_t at = ShownFileTimeMs();
    if (at < 0) return;
    const bool reverse = play_mode_ == kPlayingReverse || play_mode_ == kPausedReverse;
    WalkTo(reverse ? std::max<int64_t>(1, at - kReverseToleranceMs) : at, false);
}

void Player::StepForward() {
    if (WalkBusy()) return;
    if (play_mode_ == kPlayingReverse || play_mode_ == kPausedReverse) {
        const int64_t at = ShownFileTimeMs();
        if (at >= 0) WalkTo(at + kReverseToleranceMs, true);
        return;
    }
    if (play_mode_ == kStopped) return;
    if (play_mode_ == kPlayingForward) Pause(kPausedForward);
    Step();
}

void Player::SeekBy(int64_t delta_ms) {
    if (WalkBusy()) return;
    const int64_t at = ShownFileTimeMs();
    if (at < 0 || !HasRequest()) return;
    int64_t target = std::max<int64_t>(0, at + delta_ms);
    const int64_t duration = engine_.clock->DurationMs();
    if (duration > 0) target = std::min(target, duration);
    if (play_mode_ == kPausedForward || play_mode_ == kPausedReverse) return WalkTo(target, true);
    // Playing: a reader that met the end reads again from the new second.
    state_.at_end = 0;
    SeekToSecond(static_cast<int>(target / 1000));
    RunReader();
}

// The walk: the readers seek to the key frame at or before the picture,
// forward, and the clock passes the pictures up to it (ACPlayClock::WalkTo).
void Player::WalkTo(int64_t file_ms, bool through) {
    if (play_mode_ == kStopped || !HasRequest() || file_ms < 0) return;
    // A picture at time 0 stands for none in the channel filter: the walk
    // to the start ends on the second picture.
    file_ms = std::max<int64_t>(1, file_ms);
    const int second =
        static_cast<int>(std::max<int64_t>(0, (through ? file_ms : file_ms - 1) / 1000));
    state_.second_play.Reset();
    // The clock stops taking timestamps; the pictures stay on screen (a
    // freeze would blank them at the flush).
    // Until the walk moves the clock, no picture runs ahead of it.
    walk_requested_ = std::chrono::steady_clock::now();
    engine_.clock->WalkTo(file_ms, through);
    engine_.filter->HoldToClock(true);
    engine_.clock->SetState(ACPlayClock::kStates);
    engine_.filter->PushFrame(ACFilterClock::kFreezeNone);
    engine_.filter->OneFrame(1);
    state_.at_end = 0;
    state_.quit_request = 0;
    state_.reverse_mode = 0;
    // The flush breaks a reader out of a push that a paused clock refuses;
    // the seek, set after it, is served once that flush is done.
    state_.pause_after_flush = 0;
    state_.flush_request = 1;
    state_.seek_second = second;
    state_.seek_request = 1;
    start_ms_ = file_ms;
    RunReader();
    play_mode_ = kPausedForward;
}

void Player::SecondPlay() {
    CancelWalk();
    ApplySpeedPosition(kNormalSpeedPosition);
    // The reader runs seconds ahead of the picture on screen: the browse
    // starts from that picture, or from a start or seek not shown yet, by a
    // seek that goes on browsing. A seek still to be served is asked for
    // again after the flush, which would otherwise undo it if the reader
    // served it first.
    const bool reverse = state_.reverse_mode.load() != 0;
    const bool same_recording = !RequestDiffersFromCurrent();
    int64_t from = -1;
    int seek_second = -1;
    if (state_.seek_request.load()) {
        seek_second = state_.seek_second.load();
        if (seek_second < 0) from = start_ms_;  // what RequestSeekFrom asked for
    } else if (same_recording) {
        // The picture on screen stays the one pressed on.
        engine_.filter->PushFrame(ACFilterClock::kFreezeOnScreen);
        from = ScreenOrStartMs();
    }
    if (seek_second >= 0 || from >= 0) {
        // As for Play from second play: the pictures stand until the seek,
        // which starts the browse; the clock is paused before the seek is
        // asked for, as serving it resumes the clock.
        engine_.clock->SetState(ACPlayClock::kPause);
        state_.seek_browses = 1;
        state_.second_play.Set();
        state_.pause_after_flush = 0;
        state_.flush_request = 1;
        if (seek_second >= 0) {
            state_.seek_second = seek_second;
            state_.seek_request = 1;
        } else {
            RequestSeekFrom(from, reverse);
        }
        RunReader();
        return;
    }
    state_.run_events.ResetAll();
    if (engine_.sound) engine_.sound->EmptyAudio();
    engine_.clock->ClearDTS();  // first: no timestamp of before reaches the flushed pictures
    engine_.filter->EmptyData();
    state_.second_play.Set();
    RunReader();
    engine_.clock->SetState(ACPlayClock::kSecondPlay);
}

void Player::ApplySpeedPosition(int position) {
    speed_position_ = position;
    state_.speed_value = 1 << position;
    engine_.clock->SetSpeed(1u << position);
    if (hooks_.speed_changed) hooks_.speed_changed(position);
}

// From x4 on only key frames are fed. Seconds of what was fed before wait
// in the queues: a change between the two feeds while playing restarts from
// the picture on screen at the new speed (every picture of ten queued
// seconds shown at x4 is more than the decoders keep up with, and key frames
// alone at x1 stand a second each); paused, the next Play does.
void Player::SetSpeedPosition(int position) {
    if (position < 0 || position >= kSpeedPositions) return;
    const bool browsing = state_.second_play.IsSet();
    const bool feed_changes = browsing || KeyFramesOnlyAt(position) != KeyFramesOnlyAt(speed_position_);
    state_.second_play.Reset();
    ApplySpeedPosition(position);
    if (!feed_changes || RequestDiffersFromCurrent()) return;
    if (play_mode_ == kPlayingForward || play_mode_ == kPlayingReverse)
        PlayFromScreen(play_mode_ == kPlayingReverse, true);
    else if (play_mode_ == kPausedForward || play_mode_ == kPausedReverse)
        feed_changed_ = true;
}

void Player::SeekToSecond(int second) {
    CancelWalk();
    state_.seek_browses = 0;
    state_.screen_ms = -1;
    // Paused, the seek shows the picture of the target second and stays
    // paused (the first second: its first picture).
    if ((play_mode_ == kPausedForward || play_mode_ == kPausedReverse) && second >= 0 &&
        HasRequest() && !RequestDiffersFromCurrent())
        return second > 0 ? WalkTo(int64_t{second} * 1000, true) : WalkTo(1, false);
    state_.seek_second = second;
    state_.seek_request = 1;
    if (second >= 0) start_ms_ = int64_t{second} * 1000;
}

void Player::SetChannelClosed(int slot, bool closed) {
    if (slot < 0 || slot >= kPlaybackSlots) return;
    state_.channel_closed[slot] = closed ? 1 : 0;
    engine_.filter->SetSlotClosed(slot, closed);
}

void Player::RequestRecording(RecordingContainer family, int second, bool reverse) {
    for (int other = 0; other < kContainerCount; ++other)
        if (other != IndexOf(family)) state_.run_events.For(RecordingContainer(other)).Reset();
    state_.reader_format = family;
    state_.at_end = 0;
    state_.quit_request = 0;
    {
        std::lock_guard lock(state_.names_mutex);
        state_.current_kvr.clear();
        for (auto& names : state_.current_channels)
            for (std::string& path : names) path.clear();
    }
    // Reverse play of a whole recording starts at its end, which is not
    // known here.
    start_ms_ = reverse ? -1 : 0;
    feed_changed_ = false;
    state_.reverse_mode = reverse ? 1 : 0;
    PrepareStart(true);
    if (second >= 0) SeekToSecond(second);
    RunReader();
    engine_.clock->SetState(ACPlayClock::kPlay);
    play_mode_ = reverse ? kPlayingReverse : kPlayingForward;
}

void Player::PlayKvr(const std::string& path, int second, bool reverse) {
    {
        std::lock_guard lock(state_.names_mutex);
        state_.requested_kvr = path;
    }
    state_.master_slot = 0;
    RequestRecording(RecordingContainer::Kvr, second, reverse);
}

void Player::PlayChannelSet(RecordingContainer family,
                            const std::array<std::string, kPlaybackSlots>& paths, int master_slot,
                            int second, bool reverse) {
    {
        std::lock_guard lock(state_.names_mutex);
        state_.requested_channels[PlaybackState::ChannelIndex(family)] = paths;
    }
    state_.master_slot = master_slot;
    RequestRecording(family, second, reverse);
}

void Player::EnsureReader(RecordingContainer family) {
    ReaderThread& reader = readers_[IndexOf(family)];
    if (reader.running.load()) return;
    if (reader.thread.joinable()) reader.thread.join();
    reader.running = true;
    reader.thread = std::thread([this, family, &reader] {
        ReaderFeed feed(state_, engine_, panels_);
        int code = family == RecordingContainer::Kvr ? KvrReader(feed).Run()
                                                     : ChannelSetReader(feed, family).Run();
        reader.exit_code = code;
        reader.running = false;
    });
}

void Player::Shutdown() {
    state_.quit_request = 1;
    state_.run_events.SetAll();
    for (ReaderThread& reader : readers_)
        if (reader.thread.joinable()) reader.thread.join();
    state_.run_events.ResetAll();
}
