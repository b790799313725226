#pragma once

#include "playback/ReaderPanels.h"

class CMapDlg;
class CWaveDlg;

// The main window's panels as the reader threads reach them: records go
// straight into the map's and the sensor panel's record entries, and a
// recording's start is handed to the sensor panel, which is told by a posted
// message. Everything else the readers report arrives as PlayerCore signals.
class MainWindowPanels : public NullReaderPanels {
  public:
    MainWindowPanels(CMapDlg* map, CWaveDlg* wave) : map_(map), wave_(wave) {}

    int PutMapRecord(int64_t time_ms, const uint8_t* data, int size) override;
    int PutSensorRecord(int64_t time_ms, const uint8_t* data, int size) override;
    void SetRecordingStart(int64_t utc_seconds) override;

  private:
    CMapDlg* map_;
    CWaveDlg* wave_;
};
