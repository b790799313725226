#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QJsonObject>
#include <QWidget>

#include "app/widgets/CSetting.h"
#include "evidence/TrackData.h"
#include "map/MapTrackFeeder.h"

class AppContext;
class QLabel;
class QPushButton;
class QThread;
class QToolButton;
class QWebChannel;
class QWebEngineView;
class MapBrowserWindow;
class MapPageHost;
class MapScriptBridge;
class MapTileSchemeHandler;

// The map panel (dialog 129): the GPS track on a map page in an embedded
// browser. The page is chosen by "MapType"; the panel feeds it from the
// playing recording's GPS records and from the pre-scanned track, and the
// page reports its view, its datum, its readiness and clicks on the route.
class CMapDlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 129;

    explicit CMapDlg(AppContext& context, QWidget* parent = nullptr);
    ~CMapDlg() override;

    // Reader threads: a GPS record or the 5-byte "Seek" marker of the playing recording.
    int PutLiveRecord(int64_t time, const uint8_t* data, int size) {
        return feeder_->PutLiveRecord(time, data, size);
    }
    // Track pre-scan: a GPS record with its absolute second; time -1 ends a file.
    int AddTrackRecord(int64_t time, const uint8_t* data, int size) {
        return feeder_->AddTrackRecord(time, data, size);
    }
    // The pre-scan has delivered the last file of the folder.
    void SetTrackComplete(bool complete) { feeder_->SetTrackComplete(complete); }
    // Another folder is opened: its track replaces the previous one's route.
    void ClearTrack() { feeder_->ClearTrack(); }
    // Called when route mode is switched on, to wake the track pre-scan when
    // the main window's track is not complete yet.
    void SetTrackScanWaker(std::function<void()> waker) { track_scan_waker_ = std::move(waker); }

    // New "MapOffset" and "MapPlayBack" values (the settings dialog's OK);
    // the tile and code-page settings are read again.
    void ApplySettings(int offset_setting, int route_mode);
    // Shows the built-in page instead of the configured one (once).
    void LoadBuiltInPage();
    // The browser, made at the first show (null before).
    QWebEngineView* View() const { return view_; }
    // The window holding the browser and the controls over it.
    QWidget* BrowserWindow() const;
    MapTrackFeeder& Feeder() { return *feeder_; }

    // The files of the recording that plays (a KVR file, or the channel
    // files of an AVI or FLV recording); empty when none plays.
    void SetRecordingFiles(std::function<std::vector<std::string>()> files) {
        recording_files_ = std::move(files);
    }
    // "Export track": asks where, then writes the playing recording's track
    // as GPX, KML or CSV (by the file's extension) in the datum the map
    // shows, on a thread of its own. The outcome is a notice.
    void ExportTrack();
    // The same without asking; false when nothing plays or an export runs.
    bool ExportTrackTo(const QString& path);
    bool ExportRunning() const { return export_thread_ != nullptr; }
    // The datum of the positions the map shows.
    TrackDatum ShownDatum() const;
    QPushButton* ExportTrackButton() const { return export_track_; }
    MapTileSchemeHandler& Tiles() { return *tiles_; }
    bool Enlarged() const { return enlarged_; }
    // Sets the "^" button (and so the enlarge flag) as a click would.
    void SetEnlarged(bool enlarged);
    // The controls' texts from the current language, after a language change.
    void RefreshTexts();

  signals:
    // The "^" button: the main window lays its panels out again.
    void enlargeToggled(bool enlarged);
    // A notice for the main window's status line; `folder` opens on a click.
    void notice(const QString& text, bool error, const QString& folder);
    // A click on the route: play from the nearest track point's time
    // (seconds since 1970).
    void routeClicked(qint64 seconds);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildControls();
    void LayOutControls();
    void CreatePage();
    void StartFeeding();
    void LoadConfiguredPage();
    void OnPageReady();
    // Reads the tile and code-page settings; true when the tile sources changed.
    bool ApplyMapSettings();
    QJsonObject PageSettings() const;
    void ShowDiagnostics(const MapTrackFeeder::Diagnostics& d);

    AppContext& context_;
    std::function<void()> track_scan_waker_;
    std::function<std::vector<std::string>()> recording_files_;
    QThread* export_thread_ = nullptr;  // the running track export, joined at destruction
    std::unique_ptr<MapBrowserWindow> browser_;

    QWebEngineView* view_ = nullptr;
    QWebChannel* channel_ = nullptr;
    MapPageHost* host_ = nullptr;
    MapScriptBridge* bridge_ = nullptr;
    MapTileSchemeHandler* tiles_ = nullptr;
    QPushButton* clear_line_ = nullptr;  // 1059
    QPushButton* export_track_ = nullptr;
    QToolButton* enlarge_ = nullptr;  // 1060
    QLabel* north_ = nullptr;         // 1061
    QLabel* diagnostics_[4] = {};     // 1056 sat_used, 1057 sat_visible, 1058 speed, 1113 course

    std::unique_ptr<MapTrackFeeder> feeder_;
    bool page_loaded_ = false;
    bool built_in_shown_ = false;
    bool built_in_wanted_ = false;  // the built-in page was asked for before the first show
    bool enlarged_ = false;
};
