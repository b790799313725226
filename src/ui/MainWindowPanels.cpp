#include "ui/MainWindowPanels.h"

#include <QMetaObject>

#include "app/AppContext.h"
#include "map/widgets/CMapDlg.h"
#include "sensor/widgets/CWaveDlg.h"
#include "ui/CProgressBar.h"
#include "ui/MainWindowMessages.h"
#include "ui/PlaybackControls.h"

MainWindowPanels::MainWindowPanels(AppContext& context, MessageTarget* main_window, CMapDlg* map,
                                   CWaveDlg* wave, CProgressBar* progress,
                                   PlaybackControls* controls, QObject* parent)
    : QObject(parent),
      context_(context),
      main_window_(main_window),
      map_(map),
      wave_(wave),
      progress_(progress),
      controls_(controls) {}

template <typename F>
void MainWindowPanels::OnGuiThread(F f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

int MainWindowPanels::PutMapRecord(int64_t time_ms, const uint8_t* data, int size) {
    return map_ ? map_->PutLiveRecord(time_ms, data, size) : 1;
}

int MainWindowPanels::PutSensorRecord(int64_t time_ms, const uint8_t* data, int size) {
    return wave_ ? wave_->PutRecord(time_ms, data, size) : 1;
}

void MainWindowPanels::SetRecordingStart(int64_t utc_seconds) {
    if (wave_) wave_->SetRecordingStart(utc_seconds);
}

void MainWindowPanels::ShowExportProgress(bool shown) {
    OnGuiThread([this, shown] {
        if (!progress_) return;
        progress_->SetPercent(0);
        progress_->setVisible(shown);
        if (shown) progress_->raise();
    });
}

void MainWindowPanels::ExportProgress(int percent) {
    OnGuiThread([this, percent] {
        if (progress_) progress_->SetPercent(percent);
    });
}

void MainWindowPanels::ExportWriterOpened() {
    main_window_->Post(mainmsg::kExportOverlay, 0, 0);
}

void MainWindowPanels::CloseExportOverlay() {
    OnGuiThread([this] {
        if (progress_) progress_->hide();
    });
}

void MainWindowPanels::SpeedPositionChanged(int position) {
    OnGuiThread([this, position] { controls_->ShowSpeed(position); });
}

void MainWindowPanels::ShowInvalidExportChannels(const std::string& channels) {
    OnGuiThread([this, channels] {
        const QString language = context_.LanguageName();
        context_.GetShell().MessageBox(
            InvalidChannelMessage(language, QString::fromStdString(channels)),
            ClipSavingFailedCaption(language), MessageButtons::kOk, MessageIcon::kWarning);
    });
}
