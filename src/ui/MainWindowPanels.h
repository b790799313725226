#pragma once

#include <atomic>

#include <QObject>
#include <QPointer>

#include "playback/ReaderPanels.h"

class AppContext;
class CMapDlg;
class CProgressBar;
class CWaveDlg;
class MessageTarget;
class PlaybackControls;

// The main window's panels as the reader threads reach them: records go
// straight into the panels' record entries; everything that touches a
// widget is queued to the GUI thread.
class MainWindowPanels : public QObject, public ReaderPanels {
    Q_OBJECT
  public:
    MainWindowPanels(AppContext& context, MessageTarget* main_window, CMapDlg* map, CWaveDlg* wave,
                     CProgressBar* progress, PlaybackControls* controls, QObject* parent);

    int PutMapRecord(int64_t time_ms, const uint8_t* data, int size) override;
    int PutSensorRecord(int64_t time_ms, const uint8_t* data, int size) override;
    void SetRecordingStart(int64_t utc_seconds) override;
    void ShowExportProgress(bool shown) override;
    void ExportProgress(int percent) override;
    void ExportWriterOpened() override;
    void CloseExportOverlay() override;
    void SpeedPositionChanged(int position) override;
    void ShowInvalidExportChannels(const std::string& channels) override;

  private:
    template <typename F>
    void OnGuiThread(F f);

    AppContext& context_;
    MessageTarget* main_window_;
    CMapDlg* map_;
    CWaveDlg* wave_;
    QPointer<CProgressBar> progress_;
    PlaybackControls* controls_;
};
