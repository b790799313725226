/*
 * Feeds packets, markers and timed records from a reader thread to the engine and the panels.
 * Packet pushes go through Retry, which repeats a refused push until it is accepted or a quit or
 * flush request interrupts it; ServeFlushRequest then takes the flush request and empties the
 * engine. After a seek the order matters: Flush before ShowFrom, because it sets the show-from
 * time back to 0, and ReturnToNormalSpeed before ResumeAfterSeek, because the latter clears
 * seek_browses.
 */
#include "playback/ReaderFeed.h"

#include <algorithm>
#include <limits>

#include "container/AmfRecord.h"
#include "container/MediaLimits.h"
#include "engine/ACMovieFilter.h"
#include "engine/ACPlayClock.h"
#include "engine/ACSoundPlayer.h"
#include "platform/MsSleep.h"
#include "playback/ReaderPanels.h"

namespace {
constexpr uint8_t kMapSeekMarker[] = "Seek";       // five bytes with the terminating zero
constexpr uint8_t kSensorClearMarker[] = "Clear";  // six bytes
}  // namespace

ReaderFeed::ReaderFeed(PlaybackState& state, const PlaybackEngine& engine, ReaderPanels& panels)
    : state_(state), engine_(engine), panels_(panels) {}

// Returns on a quit as well, so the caller has to test for that itself. Waiting in slices of 20 ms
// lets a quit be noticed while the event stays reset.
void ReaderFeed::WaitToRun(Event& run) const {
    constexpr int kQuitCheckMs = 20;
    while (!run.Wait(kQuitCheckMs) && !state_.quit_request.load()) {
    }
}

template <typename Push>
bool ReaderFeed::Retry(int sleep_ms, Push push) {
    // The push comes before the test, so it is tried at least once even when a request is already
    // pending.
    while (!push()) {
        if (Interrupted()) return false;
        PlainSleepMs(sleep_ms);
    }
    return true;
}

int64_t ReversedTime(int64_t duration, int64_t time) {
    int64_t left = 0;
    // Overflow with a positive time means the true result lies below the int64_t range, so it ends
    // as 0; with a negative time it lies above and becomes the maximum. Without overflow, 10000
    // and 2500 give 7500, and 10000 and 12000 give 0.
    if (__builtin_sub_overflow(duration, time, &left))
        left = time > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return std::max<int64_t>(0, left);
}

int ScreenSeekSecond(int64_t file_ms, int64_t duration_ms, bool reverse) {
    const int64_t second = file_ms / 1000;
    // At 4300 ms reverse gives 5 for a recording of 10000 ms, but 4 for one of 5000 ms, as second
    // 5 would be its very end.
    if (reverse && (second + 1) * 1000 < duration_ms) return static_cast<int>(second + 1);
    return static_cast<int>(second);
}

bool ShowablePictureSize(int width, int height) {
    if (width == 0 && height == 0) return true;
    // A picture takes 3/2 bytes per pixel, so 1920 x 1080 needs 3110400. The 64-bit product keeps
    // large sizes from overflowing int.
    return PictureSizeAccepted(width, height) &&
           int64_t{width} * height * 3 / 2 <= ACMovieFilter::kPictureBytes;
}

bool ReaderFeed::PushVideo(int slot, int32_t codec, int64_t time_ms, const uint8_t* data, int size,
                           int width, int height, bool reverse) {
    if (!ShowablePictureSize(width, height)) {
        if (slot >= 0 && slot < kPlaybackSlots && !size_refused_.test(slot)) {
            size_refused_.set(slot);
            panels_.PictureSizeRefused(slot, width, height);
        }
        // A dropped packet counts as accepted; false would look like an interruption to the
        // caller.
        return true;
    }
    return Retry(kMediaRetryMs, [&] {
        return engine_.filter->InputData(slot, static_cast<uint32_t>(codec), time_ms, data, size,
                                         width, height, reverse ? 1 : 0) != 0;
    });
}

bool ReaderFeed::PushAudio(int slot, int32_t codec, int64_t time_ms, const uint8_t* data,
                           int size) {
    if (!engine_.sound) return true;
    return Retry(kMediaRetryMs,
                 [&] { return engine_.sound->PushAudio(slot, codec, time_ms, data, size) != 0; });
}

bool ReaderFeed::PushClock(int64_t time_ms, int64_t duration_ms, bool reverse) {
    // Skipped times count as done. Markers are not held back by this test, as SendMarker pushes
    // them to the clock itself.
    if (time_ms < show_from_ms_) return true;
    return Retry(kMarkerRetryMs, [&] {
        return engine_.clock->PushDTS(time_ms, duration_ms, reverse ? 1 : 0) != 0;
    });
}

void ReaderFeed::SendMarker(int64_t marker) {
    if (marker == kMarkerNewRecording) {
        size_refused_.reset();
        show_from_ms_ = 0;
    }
    // Marker loops outlast flush requests but not a quit: a paused clock
    // with a full list would otherwise hold the shutdown.
    auto quit = [this] { return state_.quit_request.load() != 0; };
    if (engine_.sound)
        while (!engine_.sound->PushAudio(0, 0, marker, nullptr, 0) && !quit())
            PlainSleepMs(kMarkerRetryMs);
    engine_.filter->InputData(marker, quit);
    while (!engine_.clock->PushDTS(marker, 0, 0) && !quit()) PlainSleepMs(kMarkerRetryMs);
}

void ReaderFeed::Flush() {
    show_from_ms_ = 0;
    if (engine_.sound) engine_.sound->EmptyAudio();
    engine_.clock->ClearDTS();  // first: no timestamp of before reaches the flushed pictures
    engine_.filter->EmptyData();
}

bool ReaderFeed::ServeFlushRequest(Event& run) {
    // The request is cleared before the flush, so one raised meanwhile stays pending for the next
    // call.
    if (!state_.flush_request.exchange(0)) return true;
    Flush();
    if (!state_.pause_after_flush.exchange(0)) return true;
    run.Reset();
    return false;
}

void ReaderFeed::SendPanelMarkers() {
    Retry(kMediaRetryMs,
          [&] { return panels_.PutMapRecord(0, kMapSeekMarker, sizeof kMapSeekMarker) != 0; });
    Retry(kMediaRetryMs, [&] {
        return panels_.PutSensorRecord(0, kSensorClearMarker, sizeof kSensorClearMarker) != 0;
    });
}

void ReaderFeed::ReturnToNormalSpeed() {
    if (state_.seek_keeps_speed.exchange(0)) return;
    if (!state_.seek_browses.load()) state_.second_play.Reset();
    state_.speed_value = kNormalSpeedValue;
    engine_.clock->SetSpeed(kNormalSpeedValue);
    panels_.SpeedPositionChanged(kNormalSpeedPosition);
}

void ReaderFeed::ResumeAfterSeek() {
    state_.play_after_seek = 0;
    engine_.clock->SetState(state_.seek_browses.exchange(0) ? ACPlayClock::kSecondPlay
                                                            : ACPlayClock::kResumeAfterSeek);
}

void ReaderFeed::SeekNotServed() {
    // Left in place, the position of this seek would be returned by a later TakeScreenPosition.
    state_.screen_ms = -1;
    state_.seek_browses = 0;
    if (state_.play_after_seek.exchange(0)) engine_.clock->SetState(ACPlayClock::kPlay);
}

int64_t ReaderFeed::TakeScreenPosition() {
    return state_.screen_ms.exchange(-1);
}

void ReaderFeed::ShowFrom(int64_t file_ms, int64_t duration_ms, bool reverse) {
    // In reverse the picture itself is shown again, as forward.
    show_from_ms_ = reverse ? ReversedTime(duration_ms, file_ms) : file_ms;
    engine_.filter->ShowFrom(show_from_ms_);
}

bool ReaderFeed::FeedsVideo(int slot, bool key) const {
    if (slot < 0 || slot >= kPlaybackSlots || state_.channel_closed[slot].load()) return false;
    // Outside second play, speed 32 still feeds every packet of an open slot and 33 only key
    // frames.
    if (!state_.second_play.IsSet() && state_.speed_value.load() < kFastSpeed) return true;
    return key;
}

bool ReaderFeed::PlaysAudio() const {
    return !state_.second_play.IsSet() && !state_.reverse_mode.load() &&
           state_.speed_value.load() <= kNormalSpeedValue;
}

void ReaderFeed::HandOverRecord(const uint8_t* data, int size, int64_t time_ms,
                                int64_t local_start_s) {
    const TimedRecordType type = RecognizeTimedRecord(data, static_cast<size_t>(size));
    if (type == TimedRecordType::None) return;
    const int64_t sensor_time = local_start_s * 1000 + time_ms;
    if (type == TimedRecordType::Gps) {
        if (state_.second_play.IsSet()) {
            // Only the first GPS record of a withheld run sends the marker; the flag is cleared by
            // the next GPS record that arrives outside second play.
            if (!gps_withheld_)
                Retry(kMediaRetryMs, [&] {
                    return panels_.PutMapRecord(0, kMapSeekMarker, sizeof kMapSeekMarker) != 0;
                });
            gps_withheld_ = true;
            return;
        }
        gps_withheld_ = false;
        // A GPS record goes to both panels, the map first. When an interruption ends this push,
        // the sensor panel does not get the record either.
        if (!Retry(kMediaRetryMs, [&] { return panels_.PutMapRecord(time_ms, data, size) != 0; }))
            return;
    }
    Retry(kMediaRetryMs, [&] { return panels_.PutSensorRecord(sensor_time, data, size) != 0; });
}
