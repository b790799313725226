#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Playback-following state of the sensor panel: the run (idle or running,
// duration), the position slider and its time text, the cut points and the
// requests the panel makes of the main window. The panel widget owns one,
// calls it on its own thread and shows what the calls report.
class WavePanelState {
  public:
    enum class Notice { kNone, kTimeStampInvalid, kReversePlay, kNeedMoreCutPoints };

    // What the panel asks of the main window; an empty one is not asked.
    struct Requests {
        std::function<void(int second)> seek;
        std::function<void()> pause;                  // the second cut point is set
        std::function<void(int start, int end)> cut;  // export the span, in seconds
    };

    explicit WavePanelState(Requests requests = {});

    // First position of a recording. Only while idle; a duration of 0 leaves
    // the panel idle and reports kTimeStampInvalid.
    Notice StartRun(int duration_s);
    // Position message value p = 2 x second + reverse flag.
    void SetPosition(int64_t position_value, int duration_s);
    void EndRun();

    // The user moved the slider to `second`: asks the main window to seek and
    // stops following playback until SeekingDone.
    void SliderMoved(int second);
    void SeekingDone() { seeking_ = false; }

    Notice SetCutPoint(bool reverse_play);
    void DeleteCutPoint();
    // Checks that a clip can be cut; the widget then runs the save dialog.
    Notice CanCutVideo(bool reverse_play) const;
    // After the save dialog was confirmed: asks the main window to export
    // the span between the cut points and clears them.
    void CutRequested();

    bool Idle() const { return idle_; }
    bool Seeking() const { return seeking_; }
    int Duration() const { return duration_; }
    int SliderPosition() const { return slider_; }
    int SliderMaximum() const { return slider_max_; }
    const std::string& TimeText() const { return time_text_; }
    // The recording's start as its name reads (seconds since 1970, counted
    // as UTC); 0: unknown. The position text then leads with the clock time.
    void SetRecordingStart(int64_t start_s) { start_s_ = start_s; }
    int CutCount() const { return cut_count_; }
    int CutSecond(int i) const { return cut_seconds_[i]; }

  private:
    Requests requests_;
    bool idle_ = true;
    bool seeking_ = false;
    int duration_ = 0;
    int slider_ = 0;
    int slider_max_ = 0;
    std::string time_text_;
    int64_t start_s_ = 0;
    int cut_count_ = 0;
    int cut_seconds_[2] = {0, 0};
};

// "hh:mm:ss/hh:mm:ss" of a position and a duration in seconds; with the
// recording's start (counted as UTC, above 0) the clock time of the position
// leads: "08:15:28 (00:00:28 / 00:01:00)".
std::string FormatPositionText(int position_s, int duration_s, int64_t start_s = 0);
