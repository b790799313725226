#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "sensor/WavePanelState.h"
#include "sensor/WaveRecordThread.h"

class AppContext;
class CDVRCalendarCtrl;
class COScopeCtrl;
class CutMarkSlider;
class MessageTarget;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QtMessageTarget;

// What the sensor panel needs from the window that hosts it.
class WaveHost {
  public:
    virtual ~WaveHost() = default;
    virtual bool ReversePlay() const = 0;
    // The export path of every channel slot; "" where a channel is not exported.
    virtual void SetExportPaths(const std::array<std::string, 12>& paths) = 0;
    // Whether the evidence files go beside the clips of the next export.
    virtual void SetExportEvidence(bool on) {}
    // The four record-kind flag digits of the playing recording.
    virtual std::array<int, 4> RecordingFlags() const = 0;
};

// The panel under the video layout: the sensor graph or the calendar, the
// position slider with its time text, and the cut-point buttons that export
// clips. Follows the position the main window relays; takes the records of
// the playing recording from the reader threads.
class CWaveDlg : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDialogId = 176;
    enum ControlId {
        kGSensorButton = 1101,
        kCalendarButton = 1102,
        kSetCutButton = 1103,
        kDelCutButton = 1104,
        kCutVideoButton = 1105,
        kPositionSlider = 1013
    };

    CWaveDlg(AppContext& app, WaveHost* host, QWidget* parent = nullptr);
    ~CWaveDlg() override;

    // Any thread.
    int PutRecord(int64_t time_ms, const uint8_t* data, int size) {
        return records_.PutRecord(time_ms, data, size);
    }
    void SetRecordingStart(int64_t seconds);
    int64_t RecordingStart() const { return recording_start_.load(); }
    MessageTarget* Target() const;

    // GUI thread, from the main window.
    void StartRun(int duration_s);
    void SetPosition(int64_t position_value, int duration_s);
    void EndRun();
    void RefreshTexts();

    // Runs the save dialog: folder, proposed name start, stored choice in;
    // false when cancelled, else the chosen paths per channel, folder and choice.
    struct SaveResult {
        std::array<std::string, 12> paths;
        QString folder;
        int save_param = 0;
    };
    using SaveDialogRunner = std::function<bool(
        const QString& folder, const std::string& name_start, int save_param, SaveResult* result)>;
    void SetSaveDialogRunner(SaveDialogRunner runner) { run_save_dialog_ = std::move(runner); }

    COScopeCtrl* Scope() const { return scope_; }
    CDVRCalendarCtrl* Calendar() const { return calendar_; }
    const WavePanelState& State() const { return state_; }
    int View() const { return view_; }

    void ShowGraph();
    void ShowCalendar();
    void SetCutPoint();
    void DeleteCutPoint();
    void CutVideo();

  signals:
    // The sensor-panel size step: 0 the next one (a double click on the
    // graph), otherwise that step (1 when the calendar is shown).
    void SizeStepRequested(int step);
    // The position slider was moved to `second` of the recording.
    void SeekRequested(int second);
    // The second cut point was set: playing pauses where it stands.
    void PauseRequested();
    // The save dialog was confirmed: the clips of `start` to `end` second
    // are cut (to the paths handed to the host before).
    void ExportRequested(int start, int end);

  private:
    void Notify(WavePanelState::Notice notice);
    void SliderReleased();
    void SeekTo(int second);
    QString SaveDialogFolder() const;
    void StartSeekingTimer(int ms);
    void UpdateControls();
    bool RunSaveDialog(const QString& folder, const std::string& name_start, int save_param,
                       SaveResult* result);

    AppContext& app_;
    WaveHost* host_;
    WavePanelState state_;
    WaveRecordThread records_;
    std::atomic<int64_t> recording_start_{0};  // written by the readers
    int view_ = 0;

    COScopeCtrl* scope_ = nullptr;
    CDVRCalendarCtrl* calendar_ = nullptr;
    QStackedWidget* views_ = nullptr;
    CutMarkSlider* slider_ = nullptr;
    int last_seek_ = -1;  // the second the slider last asked for
    QLabel* time_text_ = nullptr;
    QPushButton* buttons_[5] = {};
    QTimer* seeking_timer_ = nullptr;
    std::unique_ptr<QtMessageTarget> target_;
    SaveDialogRunner run_save_dialog_;
};

// Start of a clip's file names: the export form of a recording name without
// the channel number, for the recording's start plus the first cut second.
std::string ClipNameStart(int64_t start_seconds, const std::array<int, 4>& flags);
