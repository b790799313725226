/*
 * Follows a playback run for a panel: StartRun leaves the idle state, SetPosition moves the slider
 * and time text, and EndRun goes back to idle. Cut points are taken from the slider, so they hold
 * whatever second SetPosition or SliderMoved last left there. CanCutVideo has to succeed before
 * CutRequested, which does not check the count itself.
 */
#include "sensor/WavePanelState.h"

#include <algorithm>
#include <cstdio>
#include <utility>

std::string FormatPositionText(int position_s, int duration_s, int64_t start_s) {
    constexpr int64_t kSecondsPerDay = 24 * 3600;
    char text[64];
    if (start_s <= 0) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d/%02d:%02d:%02d", position_s / 3600,
                      position_s / 60 % 60, position_s % 60, duration_s / 3600,
                      duration_s / 60 % 60, duration_s % 60);
        return text;
    }
    // The remainder wraps the clock at midnight: start 86390 plus position 20 gives 86410, shown
    // as 00:00:10.
    const int clock = static_cast<int>((start_s + position_s) % kSecondsPerDay);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d (%02d:%02d:%02d / %02d:%02d:%02d)",
                  clock / 3600, clock / 60 % 60, clock % 60, position_s / 3600,
                  position_s / 60 % 60, position_s % 60, duration_s / 3600, duration_s / 60 % 60,
                  duration_s % 60);
    return text;
}

WavePanelState::WavePanelState(Requests requests) : requests_(std::move(requests)) {}

WavePanelState::Notice WavePanelState::StartRun(int duration_s) {
    // A call during a run changes nothing, so the slider and cut points survive it.
    if (!idle_) return Notice::kNone;
    if (duration_s == 0) return Notice::kTimeStampInvalid;
    idle_ = false;
    duration_ = duration_s;
    slider_max_ = duration_s;
    slider_ = 0;
    cut_count_ = 0;
    return Notice::kNone;
}

void WavePanelState::SetPosition(int64_t position_value, int duration_s) {
    if (idle_) {
        slider_ = 0;
        return;
    }
    int64_t second = position_value / 2;
    bool reverse = position_value & 1;
    int64_t clamped = std::min<int64_t>(duration_s, second);
    // In reverse the value counts from the end: 21 with duration 60 is second 10 reversed, so
    // position 50. Seconds past the duration are clamped first.
    int position = static_cast<int>(std::max<int64_t>(0, reverse ? duration_s - clamped : clamped));
    // While seeking, the slider stays where the user put it, but the time text still follows
    // playback.
    if (!seeking_) slider_ = position;
    time_text_ = FormatPositionText(position, duration_s, start_s_);
}

void WavePanelState::EndRun() {
    idle_ = true;
    slider_ = 0;
    time_text_.clear();
}

void WavePanelState::SliderMoved(int second) {
    slider_ = second;
    // seeking_ is set after the request returns, so SeekingDone has to come later than this
    // callback.
    if (requests_.seek) requests_.seek(second);
    seeking_ = true;
}

WavePanelState::Notice WavePanelState::SetCutPoint(bool reverse_play) {
    if (reverse_play) return Notice::kReversePlay;
    if (cut_count_ == 0) {
        cut_seconds_[0] = slider_;
        cut_count_ = 1;
    } else if (cut_count_ == 1 && slider_ != cut_seconds_[0]) {
        cut_seconds_[1] = slider_;
        // Keeps the span ascending: points set at 40 and then 10 are stored as 10 and 40.
        // DeleteCutPoint therefore drops the later second, not the one set last.
        if (cut_seconds_[1] < cut_seconds_[0]) std::swap(cut_seconds_[0], cut_seconds_[1]);
        cut_count_ = 2;
        if (requests_.pause) requests_.pause();
    }
    return Notice::kNone;
}

void WavePanelState::DeleteCutPoint() {
    if (cut_count_ > 0) --cut_count_;
}

WavePanelState::Notice WavePanelState::CanCutVideo(bool reverse_play) const {
    if (reverse_play) return Notice::kReversePlay;
    if (cut_count_ < 2) return Notice::kNeedMoreCutPoints;
    return Notice::kNone;
}

void WavePanelState::CutRequested() {
    if (requests_.cut) requests_.cut(cut_seconds_[0], cut_seconds_[1]);
    seeking_ = true;
    cut_count_ = 0;
}
