/*
 * Passes what the reader threads deliver to the map and sensor panels. Either panel may be null: a
 * record is then answered with 1 and a recording start is dropped.
 */
#include "ui/MainWindowPanels.h"

#include "map/widgets/CMapDlg.h"
#include "platform/WindowMessages.h"
#include "sensor/widgets/CWaveDlg.h"

int MainWindowPanels::PutMapRecord(int64_t time_ms, const uint8_t* data, int size) {
    return map_ ? map_->PutLiveRecord(time_ms, data, size) : 1;
}

int MainWindowPanels::PutSensorRecord(int64_t time_ms, const uint8_t* data, int size) {
    return wave_ ? wave_->PutRecord(time_ms, data, size) : 1;
}

void MainWindowPanels::SetRecordingStart(int64_t utc_seconds) {
    if (!wave_) return;
    wave_->SetRecordingStart(utc_seconds);
    wave_->Target()->Post(winmsg::kRecordingStart);
}
