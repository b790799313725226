#pragma once

#include <array>
#include <memory>

#include <QDialog>

#include "catalogue/RecordingCatalogue.h"
#include "engine/AppEngineSettings.h"
#include "playback/PlaybackState.h"
#include "sensor/widgets/CWaveDlg.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/MainWindowKeys.h"

class AppContext;
class CDVRCalendarCtrl;
class CHelpDlg;
class CMapDlg;
class CProgressBar;
class CRecTpyeSearch;
class LanguageMenu;
class MainWindowPanels;
class PlaybackControls;
class PlayerCore;
class QTableView;
class QtMessageTarget;
class StatusLine;

// The program's main window (dialog 102): owns the player assembly (the
// engine and the shared playback state), the recording list and the child
// panels, routes the buttons and the panels' signals to their commands and
// takes the worker threads' reports. Frameless; the client area moves and
// resizes the window.
class COrvexDlg : public QDialog,
                  public VideoLayoutHost,
                  public WaveHost,
                  public CatalogueListener {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 102;
    static constexpr int kAboutDialogId = 100;
    static constexpr int kChannels = 12;
    static constexpr int kCloseButton = 1010;
    static constexpr int kMinWidth = 1024;
    static constexpr int kMinHeight = 768;
    static constexpr int kInitialWidth = 1800;
    static constexpr int kInitialHeight = 850;

    // `file`: a recording to open and play at start, or "".
    COrvexDlg(AppContext& context, const QString& file, QWidget* parent = nullptr);
    ~COrvexDlg() override;

    // Shows the window and runs it until the close button ends it. Unlike
    // exec(), the run goes on while the window is hidden behind the
    // full-screen video layout.
    int Run();

    // Shows a notice in the window's status line, from any thread (a lost
    // sound server, a file that cannot be played...). Nothing blocks.
    void ShowNotice(const QString& text);
    StatusLine* Status() const { return status_; }

    // Lists exactly these recordings (in start order) and plays the first;
    // paths that are no recording files are named in one message.
    void OpenFiles(const QStringList& files);
    // Opens and scans a folder, as the open-folder button does after its dialog.
    void OpenFolderPath(const QString& folder);
    // Paths dropped on the window open as on the command line: one folder
    // is scanned, one recording is played with its folder listed, several
    // files are listed alone.
    void OpenDropped(const QStringList& paths);
    // Does what a key of the list in MainWindowKeys.h does (as a press).
    void DoKeyAction(KeyAction action);
    // The layout follows the first recording's channel count until the
    // user picks one (or picked one in an earlier run).
    bool LayoutPicked() const;

    // The handler of the messages worker threads post or send to the window
    // (through Target()): the folder scan's rows and its end.
    intptr_t OnMessage(uint32_t msg, intptr_t wparam, intptr_t lparam);
    MessageTarget* Target() const;

    // The command of the button with this control id (ctl::), as a press
    // gives it; 0 when the id names none or the window has closed down.
    MessageResult Command(int id);

    // The sensor panel's requests (queued from its signals). A seek while
    // paused shows the picture at the new second and stays paused.
    void SeekToSecond(int second);
    // Pauses forward or reverse play; nothing otherwise.
    void PausePlay();
    // Plays a row (by its id in the list) from a second into it, as the
    // calendar asks; nothing when the row has left the list.
    void PlayFromTime(uint64_t row_id, int second);
    // Plays from an absolute time (seconds since 1970), as a click on the
    // map's route asks.
    void PlayFromClock(qint64 t);
    // Plays the first row after the selected ones (at the end of a
    // recording); at the end of the list, stops.
    void PlayNextRecording();
    // Cuts the clips of `start` to `end` second to the paths the save
    // dialog chose (SetExportPaths); playing goes on forward.
    void Export(int start, int end);

    // Children and state, for tests.
    GCEVideoLayoutDialog* Layout() const { return layout_; }
    CWaveDlg* Wave() const { return wave_; }
    CMapDlg* Map() const { return map_; }
    CRecTpyeSearch* Search() const { return search_; }
    CProgressBar* Progress() const { return progress_; }
    QTableView* List() const { return list_; }
    PlaybackControls* Controls() const { return controls_; }
    // The manual's window, null before the first Help.
    CHelpDlg* Help() const { return help_; }
    RecordingCatalogue& Catalogue() { return catalogue_; }
    // The player; it is kept, shut down, after the close button.
    PlayerCore& Core() { return *core_; }
    PlaybackState& State();
    int CurrentRow() const { return current_row_; }
    bool Muted() const { return muted_; }
    int SidePanelStep() const { return side_step_; }
    bool SidePanelCollapsed() const { return side_collapsed_; }
    int SensorPanelStep() const { return sensor_step_; }
    bool WaitingForPosition() const { return waiting_position_; }
    bool Initialised() const { return initialised_; }
    bool ClosedDown() const { return closed_down_; }

    // VideoLayoutHost.
    bool ChannelClosed(int channel) const override;
    void SetChannelClosed(int channel, bool closed) override;
    bool ChannelHasRow(int channel) const override;
    void TakeSnapshots(const std::vector<int>& channels) override;
    int ChannelCount() const override { return kChannels; }
    // WaveHost.
    bool ReversePlay() const override;
    void SetExportPaths(const std::array<std::string, 12>& paths) override;
    void SetExportEvidence(bool on) override { export_evidence_ = on; }
    std::array<int, 4> RecordingFlags() const override;
    // CatalogueListener.
    void OnNewCarNumber(const std::string& car_number) override;
    void OnFolderSummary(const FolderSummary& summary) override;
    void OnScanFinished(const std::vector<CatalogueEntry>& entries) override;
    void OnSelectAndPlay(const RowPlay& play) override;
    void OnScanNotice(const std::string& text) override;
    void ShowPictureSizeRefused(int slot, int width, int height);
    void SoundDeviceChanged(bool available);
    // Said once when the sound server goes away (the English text of
    // IDS_TIPS_SoundLost).
    static constexpr char kSoundLostText[] =
        "The sound server does not answer: playing goes on without sound, and the sound comes "
        "back by itself when the server does.";
    void ShowUnplayable(int slot, const QString& path, int reason);
    void ShowSkippedFiles();
    void ShowDetails(const QStringList& details, const QString& title);
    void ShowSnapshotSaved(int channel, const QString& path, const QString& error);
    // The about box, as the window menu's "About" opens it.
    void ShowAbout();

  protected:
    // The window's keys in every panel and in the full-screen layout, and
    // drops of files and folders anywhere on them.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    // Initialisation, in order.
    void CreatePanels();
    void SetUpList();
    void FitListColumns();
    void SetUpControls();
    void CreateEngine();
    void StartWithFile(const QString& file);
    void StartStatsFile();
    void WriteStatsFile() const;

    // Commands and messages.
    MessageResult OnCommand(int id);
    void ConnectCore();
    void OnPosition(int duration_seconds, qint64 position);
    void PlayRow(int row, int second = -1);
    void ShowProperty(int window);
    void ShowRowProperty(int row);
    void SliderCommand(int id, int position);
    void MixerChanged(quint32 control);
    void SetSensorStep(WParam step);
    void ExportEnded(int outcome, const QString& error, const QStringList& files);
    void ToggleMute();
    void TakeSnapshot();
    void OpenFolder();
    void RunSearch();
    void RunBackup();
    void OpenHelp();
    void ShowSidePanel(bool map);
    void CloseDown();
    void AfterTransport();
    void StopAndClear();
    void SelectRows(const std::vector<int>& rows);
    void ListMenu(const QPoint& pos);
    void VerifyRow(int row);
    std::vector<std::string> PlayingFiles() const;

    void ApplyTexts();
    QString AboutTitle() const;
    void Relayout();
    bool OwnsWidget(const QWidget* widget) const;
    bool HandleDrop(QEvent* event);
    void PickLayout(int command);
    void FitLayoutToChannels(int channels);
    void RestoreState();
    void SaveState();
    void OpenLastFolder();

    AppContext& context_;
    std::unique_ptr<QtMessageTarget> target_;
    AppEngineSettings engine_settings_;
    RecordingCatalogue catalogue_;

    // The player, created at initialisation and shut down by the close button.
    std::unique_ptr<MainWindowPanels> panels_;
    std::unique_ptr<PlayerCore> core_;

    // Child panels and controls.
    GCEVideoLayoutDialog* layout_ = nullptr;
    CMapDlg* map_ = nullptr;
    CWaveDlg* wave_ = nullptr;
    CRecTpyeSearch* search_ = nullptr;
    CProgressBar* progress_ = nullptr;
    CDVRCalendarCtrl* calendar_ = nullptr;
    QTableView* list_ = nullptr;
    PlaybackControls* controls_ = nullptr;
    StatusLine* status_ = nullptr;
    CHelpDlg* help_ = nullptr;  // made at the first Help
    LanguageMenu* language_menu_ = nullptr;

    // Window state.
    int current_row_ = -1;
    std::array<int, kChannels> channel_rows_;
    bool muted_ = false;
    bool sound_loss_told_ = false;  // the loss of the sound server was said; reset when it is back
    bool side_collapsed_ = false;
    int side_step_ = 1;
    int sensor_step_ = 1;
    bool side_shows_map_ = false;
    bool initialised_ = false;
    bool waiting_position_ = true;
    bool closed_down_ = false;
    bool export_evidence_ = true;  // the save dialog's evidence box
    bool opened_any_ = false;     // a folder or file was opened since start
    bool layout_fitted_ = false;  // the first recording chose the layout
    QString stats_file_;          // VARROW_STATS_FILE: where the windows' shown counts go
    qint64 created_ms_ = 0;
};
