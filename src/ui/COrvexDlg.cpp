/*
 * Runs the player's main window and joins the recording catalogue, the playback core and the
 * panels around the video layout. Buttons and keys lead to OnCommand or DoKeyAction, which drive
 * the core; the core reports back through signals, many of them queued to this thread. PlayRow
 * turns a list row into playback and records the row and its channel rows, which the properties
 * and the recording flags read later. CloseDown does its work once and sets closed_down_, which
 * many handlers test because queued calls can still arrive afterwards.
 */
#include "ui/COrvexDlg.h"

#include <algorithm>
#include <cstdio>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/AppContext.h"
#include "app/widgets/CSetting.h"
#include "app/widgets/DialogTexts.h"
#include "app/widgets/LanguageMenu.h"
#include "catalogue/FolderScan.h"
#include "catalogue/RecordingName.h"
#include "catalogue/widgets/CDVRCalendarCtrl.h"
#include "catalogue/widgets/CRecTpyeSearch.h"
#include "catalogue/widgets/CSearchFileCopy.h"
#include "catalogue/widgets/FileProperty.h"
#include "container/MediaLimits.h"
#include "container/MediaPacket.h"
#include "engine/ACMovieFilter.h"
#include "engine/TimestampMarkers.h"
#include "engine/volumcontrol.h"
#include "evidence/EvidenceTexts.h"
#include "evidence/widgets/CVerifyDlg.h"
#include "map/widgets/CMapDlg.h"
#include "platform/MessageTarget.h"
#include "platform/RecorderText.h"
#include "platform/WindowMessages.h"
#include "playback/ClipNames.h"
#include "playback/PlayerCore.h"
#include "playback/ReaderPanels.h"
#include "ui/CHelpDlg.h"
#include "ui/CProgressBar.h"
#include "ui/ExportTexts.h"
#include "ui/FrameHitTest.h"
#include "ui/GCEVideoDialog.h"
#include "ui/MainWindowGeometry.h"
#include "ui/MainWindowPanels.h"
#include "ui/PlaybackControls.h"
#include "ui/Skin.h"
#include "ui/StatusLine.h"

namespace {

constexpr char kNoVideoData[] = "no video data!";
constexpr char kIdlePicture[] = "does.jpg";
constexpr int kListRowHeight = 20;
constexpr int kMaxStep = MainWindowGeometry::kMaxStep;

struct ColumnSpec {
    const char* key;
    int width;
    Qt::Alignment align;
};
// Indexed by the model's column number in FitListColumns and ApplyTexts, so the order has to
// follow RecordingListModel's columns, with one entry for each of its kColumnCount columns. A
// column added to the model needs its entry here too.
constexpr ColumnSpec kColumns[] = {
    {"IDS_LIST_DATA", 100, Qt::AlignCenter},    {"IDS_LIST_TIME", 60, Qt::AlignCenter},
    {"IDS_LIST_DURATION", 75, Qt::AlignCenter}, {"IDS_LIST_CHANNEL", 60, Qt::AlignCenter},
    {"IDS_LIST_STATUS", 180, Qt::AlignCenter},  {"IDS_LIST_PATH", 1000, Qt::AlignLeft},
};

// The record-kind column: a 34 x 17 tag, green for a normal recording and
// red for an alarm.
class KindDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class paints first, so the selection and cell background lie under the tag.
        QStyledItemDelegate::paint(painter, option, index);
        const int kind = index.data(RecordingListModel::kKindPictureRole).toInt();
        // A negative kind means no tag. An index that has no data for the role converts to 0 and
        // gets the green "N", so a row without a kind has to supply a negative number.
        if (kind < 0) return;
        QRect tag(0, 0, 34, 17);
        tag.moveCenter(option.rect.center());
        // The view uses the same painter for the other cells: pen, brush and antialiasing have to
        // be put back or they would leak into them.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kind == 1 ? QColor(192, 57, 43) : QColor(39, 174, 96));
        painter->drawRoundedRect(tag, 4, 4);
        painter->setPen(Qt::white);
        painter->drawText(tag, Qt::AlignCenter, kind == 1 ? "A" : "N");
        painter->restore();
    }
};

// Translates a hit on the window's border into the edges startSystemResize expects. A corner gives
// two edges, and kMove gives an empty set; mousePressEvent handles kMove itself before it asks for
// edges.
Qt::Edges EdgesOf(FrameHit hit) {
    switch (hit) {
        case FrameHit::kLeft:
            return Qt::LeftEdge;
        case FrameHit::kRight:
            return Qt::RightEdge;
        case FrameHit::kTop:
            return Qt::TopEdge;
        case FrameHit::kBottom:
            return Qt::BottomEdge;
        case FrameHit::kTopLeft:
            return Qt::TopEdge | Qt::LeftEdge;
        case FrameHit::kTopRight:
            return Qt::TopEdge | Qt::RightEdge;
        case FrameHit::kBottomLeft:
            return Qt::BottomEdge | Qt::LeftEdge;
        case FrameHit::kBottomRight:
            return Qt::BottomEdge | Qt::RightEdge;
        case FrameHit::kMove:
            break;
    }
    return {};
}

// Opposite corners share a diagonal cursor, since dragging either of them moves along the same
// line: top left and bottom right take one, top right and bottom left the other. Away from the
// border the normal arrow stays.
Qt::CursorShape CursorOf(FrameHit hit) {
    switch (hit) {
        case FrameHit::kLeft:
        case FrameHit::kRight:
            return Qt::SizeHorCursor;
        case FrameHit::kTop:
        case FrameHit::kBottom:
            return Qt::SizeVerCursor;
        case FrameHit::kTopLeft:
        case FrameHit::kBottomRight:
            return Qt::SizeFDiagCursor;
        case FrameHit::kTopRight:
        case FrameHit::kBottomLeft:
            return Qt::SizeBDiagCursor;
        case FrameHit::kMove:
            break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

// The order of construction matters. catalogue_ is given target_'s raw pointer in the initialiser
// list, so target_ has to be declared before it in the class. The panels come before the engine,
// which takes the layout's video sinks, and initialised_ is set once everything that Relayout
// places exists.
COrvexDlg::COrvexDlg(AppContext& context, const QString& file, QWidget* parent)
    : QDialog(parent),
      context_(context),
      target_(std::make_unique<QtMessageTarget>(
          this, [this](uint32_t m, WParam w, LParam l) { return OnMessage(m, w, l); })),
      engine_settings_(context),
      catalogue_(target_.get()) {
    // -1 stands for a channel without a row in the list. StopAndClear puts the array back to this
    // state, and the readers test for it before they use an entry as a row number.
    channel_rows_.fill(-1);
    catalogue_.SetListener(this);

    // 1, 2: icons, language menu, mirror flags; no caption, the starting size.
    setWindowIcon(QIcon(":/varrow/icons/varrow.svg"));
    // Created before SetUpControls, which hangs this menu on the language button.
    language_menu_ = new LanguageMenu(context_, "Language", this);
    context_.LoadMirrorFlags();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setMinimumSize(kMinWidth, kMinHeight);
    // The designed size, but never larger than the screen: the window has no
    // frame to drag it back into view.
    QSize size(kInitialWidth, kInitialHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize());
    // The resize event this may cause finds initialised_ still false and lays nothing out; the
    // explicit Relayout further down does it once the children exist.
    resize(size);
    // Without tracking, move events come only while a button is held, and mouseMoveEvent could not
    // show the resize cursors as the pointer passes over the border.
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, skin::kWindowBackground);
    setPalette(palette);

    CreatePanels();       // 3, 4
    SetUpList();          // 5
    SetUpControls();      // 6, 7
    CreateEngine();       // 8
    initialised_ = true;  // 9
    ApplyTexts();
    core_->State().run_events.ResetAll();
    // The context holds this pointer into the core until CloseDown replaces it with null, which it
    // does before the core is shut down.
    context_.SetShowModeConsumer(&core_->Filter());
    context_.SetShowMode(context_.GetSettings().Get(setting::kShowMode));
    Relayout();
    connect(language_menu_, &LanguageMenu::LanguageChanged, this, &COrvexDlg::ApplyTexts);
    // The keys act wherever the focus is inside the window (one handler, so
    // no panel's shortcut can make a key ambiguous); drops land anywhere.
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    layout_->setAcceptDrops(true);
    RestoreState();
    StartStatsFile();
    if (!file.isEmpty()) StartWithFile(file);  // 10
    // Without a path, the last folder, once the caller had its say (several
    // paths of the command line arrive right after construction).
    QTimer::singleShot(0, this, &COrvexDlg::OpenLastFolder);
}

// The event filter goes first, so events delivered during CloseDown, which may show a message box,
// no longer pass through this object. CloseDown does nothing if the window was closed down
// earlier. The folder scan is stopped here because CloseDown leaves it running, and it reports to
// members that are about to be destroyed.
COrvexDlg::~COrvexDlg() {
    qApp->removeEventFilter(this);
    CloseDown();
    catalogue_.Scanner().Stop();
}

// Waits in a local event loop instead of QDialog::exec, which would make the window modal. The
// finished signal carries the dialog's result code into the loop's exit, so that code is what the
// caller gets; the close command sends it through accept.
int COrvexDlg::Run() {
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::exit);
    show();
    return loop.exec();
}

MessageTarget* COrvexDlg::Target() const {
    return target_.get();
}

// Creates the panels and wires their requests to this window. The core does not exist yet at this
// point, so a handler that a panel could trigger during construction has to cope with a null
// core_.
void COrvexDlg::CreatePanels() {
    layout_ = new GCEVideoLayoutDialog(context_, this, this);
    map_ = new CMapDlg(context_, this);
    // The map calls this whenever it wants the list, so it gets the files of the recording
    // requested at that moment and an empty list after closing.
    map_->SetRecordingFiles([this] { return PlayingFiles(); });
    wave_ = new CWaveDlg(context_, this, this);
    search_ = new CRecTpyeSearch(this);
    search_->SetLanguage(&context_.GetLanguage());
    progress_ = new CProgressBar(this);
    // The calendar belongs to the wave panel; the pointer is kept so that the play request below
    // and OnScanFinished can reach it directly.
    calendar_ = wave_->Calendar();
    connect(wave_, &CWaveDlg::SizeStepRequested, this, [this](int step) { SetSensorStep(step); });
    // Queued: the panel finishes handling its slider or button first.
    connect(wave_, &CWaveDlg::SeekRequested, this, &COrvexDlg::SeekToSecond, Qt::QueuedConnection);
    connect(wave_, &CWaveDlg::PauseRequested, this, &COrvexDlg::PausePlay, Qt::QueuedConnection);
    connect(wave_, &CWaveDlg::ExportRequested, this, &COrvexDlg::Export, Qt::QueuedConnection);
    // Queued: the play starts once the click has been handled.
    connect(
        calendar_, &CDVRCalendarCtrl::PlayRequested, this,
        [this](quint64 row_id, int second) { PlayFromTime(row_id, second); }, Qt::QueuedConnection);
    connect(search_, &CRecTpyeSearch::SearchRequested, this, [this] { OnCommand(ctl::kSearch); });
    connect(search_, &CRecTpyeSearch::BackupRequested, this, [this] { OnCommand(ctl::kBackup); });
    connect(
        search_, &CRecTpyeSearch::PlayRequested, this, [this] { Command(ctl::kPlay); },
        Qt::QueuedConnection);
    connect(map_, &CMapDlg::enlargeToggled, this, [this] { Relayout(); });
    connect(map_, &CMapDlg::routeClicked, this, &COrvexDlg::PlayFromClock, Qt::QueuedConnection);
    connect(layout_, &GCEVideoLayoutDialog::PropertyRequested, this, &COrvexDlg::ShowProperty);
    // The selected window is remembered for the next start.
    connect(layout_, &GCEVideoLayoutDialog::WindowSelected, this, [this](int channel) {
        // A number outside the twelve windows is not stored. RestoreState tests the range again
        // when it reads the setting, since the stored value may have been edited.
        if (channel >= 0 && channel < kChannels)
            context_.GetSettings().Set(setting::kSelectedWindow, channel);
    });
    connect(layout_, &GCEVideoLayoutDialog::PlayRequested, this, [this] { OnCommand(ctl::kPlay); });
    connect(layout_, &GCEVideoLayoutDialog::AudioChannelChosen, this, [this](int channel) {
        // The test for core_ covers the time before CreateEngine has run. The choice is not lost
        // then, as CreateEngine reads the layout's audio channel once the core exists.
        if (core_ && !closed_down_) core_->SelectAudioChannel(channel);
    });
    layout_->SetLayoutByCount(context_.GetSettings().Get(setting::kScreenNum));
    layout_->SetIdlePicture(context_.ProgramFolder() + kIdlePicture);
}

void COrvexDlg::SetUpList() {
    list_ = new QTableView(this);
    SetControlId(list_, ctl::kList);
    list_->setObjectName("RecordingList");
    catalogue_.Model().SetTextCodePage(context_.GetSettings().Get(setting::kCarInfoCodePage));
    list_->setModel(&catalogue_.Model());
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(kListRowHeight);
    // The view does not take ownership of a delegate, so the list is given as its parent to have
    // it deleted along with the list.
    list_->setItemDelegateForColumn(RecordingListModel::kKind, new KindDelegate(list_));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, skin::kListBackground);
    list_->setPalette(palette);
    // The headers have no translated text yet. ApplyTexts measures the columns again after it has
    // set them, and again after each change of language.
    FitListColumns();
    connect(list_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { PlayRow(index.row()); });
    connect(list_, &QTableView::customContextMenuRequested, this, &COrvexDlg::ListMenu);
}

// The designed widths, widened where the longest text of a column (or its
// header in the current language) would be cut in the list's font.
void COrvexDlg::FitListColumns() {
    // Sample texts in the order of the columns. The two empty ones leave the width to the header
    // and the designed width: the kind column holds a drawn tag, and the path column keeps its
    // designed width in any case.
    static const char* const kLongest[RecordingListModel::kColumnCount] = {
        "0000-00-00", "00:00:00", "00:00:00", "12,12,12", "", ""};
    const QFontMetrics cells(list_->font());
    const QFontMetrics header(list_->horizontalHeader()->font());
    constexpr int kPadding = 14;
    for (int c = 0; c < RecordingListModel::kColumnCount; ++c) {
        const QString title = catalogue_.Model().headerData(c, Qt::Horizontal).toString();
        // The wider of sample and header counts, plus the padding. A header of 68 pixels over a
        // column designed for 60 needs 68 + 14 = 82 and widens it to 82; one of 40 needs 54 and
        // the column stays at 60.
        const int needed = std::max(cells.horizontalAdvance(QString::fromLatin1(kLongest[c])),
                                    header.horizontalAdvance(title)) +
                           kPadding;
        list_->setColumnWidth(c, c == RecordingListModel::kPath
                                     ? kColumns[c].width
                                     : std::max(kColumns[c].width, needed));
    }
}

void COrvexDlg::SetUpControls() {
    controls_ = new PlaybackControls(this);
    connect(controls_, &PlaybackControls::Pressed, this, &COrvexDlg::Command);
    connect(controls_, &PlaybackControls::SliderMoved, this, [this](int id, int position) {
        // The sliders exist before the engine does, so a move during construction is dropped here
        // rather than sent to a null core.
        if (!closed_down_ && core_) SliderCommand(id, position);
    });
    status_ = new StatusLine(this);
    connect(status_, &StatusLine::DetailsRequested, this, &COrvexDlg::ShowDetails);
    connect(status_, &StatusLine::FolderRequested, this,
            [this](const QString& folder) { context_.GetShell().ShellOpen(folder); });
    controls_->Button(ctl::kLanguage)->setMenu(language_menu_);
    controls_->ShowMute(false);
    // Has to come last: it calls Relayout, which returns early while controls_ is null and from
    // then on places the status line and the panels as well.
    ShowSidePanel(false);
}

// The player with the layout's twelve video windows, the panels' record
// entries, the map's track for the pre-scan and the mixer controls.
void COrvexDlg::CreateEngine() {
    // The core gets raw pointers to these panel entries, to the settings and to the map's feeder,
    // so their owners have to stay alive for as long as the core uses them.
    panels_ = std::make_unique<MainWindowPanels>(map_, wave_);
    PlayerCore::Setup setup;
    for (int i = 0; i < kChannels; ++i) setup.windows[i] = layout_->Sink(i);
    setup.panels = panels_.get();
    setup.settings = &engine_settings_;
    setup.track = &map_->Feeder();
    setup.mixer = true;
    core_ = std::make_unique<PlayerCore>(std::move(setup));
    // Connected before the core is given its first call, so no notice that comes straight from a
    // call is missed.
    ConnectCore();
    core_->SelectAudioChannel(layout_->AudioChannel());  // the stored choice
    // Stays set until CloseDown replaces it with an empty function before the core's shutdown. The
    // test of closed_down_ covers a call that arrives in between.
    map_->SetTrackScanWaker([this] {
        if (!closed_down_) core_->WakeTrackScan();
    });
    int left = 0, right = 0;
    // When the volume cannot be read, the slider keeps its position instead of showing a made-up
    // 0.
    if (core_->GetVolume(&left, &right)) controls_->ShowVolume(VolumeToSlider(left, right));
    // A start without a sound device takes the same path as a loss while playing, so the notice
    // appears once even if the core also reports the loss by its signal.
    if (core_->Sound() && !core_->Sound()->HasSoundDevice()) SoundDeviceChanged(false);
}

// The worker threads' reports arrive queued on the window's thread; the
// notices of a command come at once.
void COrvexDlg::ConnectCore() {
    PlayerCore* core = core_.get();
    connect(core, &PlayerCore::Position, this, &COrvexDlg::OnPosition, Qt::QueuedConnection);
    connect(core, &PlayerCore::MixerChanged, this, &COrvexDlg::MixerChanged, Qt::QueuedConnection);
    connect(
        core, &PlayerCore::ExportProgressShown, progress_,
        [this](bool shown) {
            // Reset on hiding as well as on showing, so the next export does not open with the
            // percentage the last one ended on.
            progress_->SetPercent(0);
            progress_->setVisible(shown);
            if (shown) progress_->raise();
        },
        Qt::QueuedConnection);
    connect(core, &PlayerCore::ExportProgress, progress_, &CProgressBar::SetPercent,
            Qt::QueuedConnection);
    connect(core, &PlayerCore::ExportFinished, this, &COrvexDlg::ExportEnded, Qt::QueuedConnection);
    connect(progress_, &CProgressBar::CancelRequested, this, [this] {
        if (core_ && !closed_down_) core_->CancelExport();
    });
    // From a command or from a reader thread.
    connect(core, &PlayerCore::SpeedChanged, controls_, &PlaybackControls::ShowSpeed);
    // The core asks for a recording when a command finds none to play. The first of the selected
    // rows is played, or row 0 when nothing is selected; an empty list leaves things as they are.
    connect(core, &PlayerCore::RecordingWanted, this, [this] {
        const auto rows = list_->selectionModel()->selectedRows();
        if (catalogue_.Model().Count() > 0) PlayRow(rows.isEmpty() ? 0 : rows.front().row());
    });
    connect(core, &PlayerCore::FileMissing, this, [this](const QString& path) {
        ShowNotice(path + ": " + context_.GetLanguage().GetText("IDS_TIPS_PathFileExists"));
    });
    // Stopping the core also ends the wave panel's run, whichever command or condition stopped it.
    connect(core, &PlayerCore::Stopped, wave_, &CWaveDlg::EndRun);
    connect(core, &PlayerCore::FileUnplayable, this, &COrvexDlg::ShowUnplayable,
            Qt::QueuedConnection);
    // Nothing of the recording plays: playing goes on with the next row.
    connect(core, &PlayerCore::NothingPlayable, this, &COrvexDlg::PlayNextRecording,
            Qt::QueuedConnection);
    connect(core, &PlayerCore::PictureSizeRefused, this, &COrvexDlg::ShowPictureSizeRefused,
            Qt::QueuedConnection);
    connect(core, &PlayerCore::SoundDeviceChanged, this, &COrvexDlg::SoundDeviceChanged,
            Qt::QueuedConnection);
    connect(core, &PlayerCore::SnapshotSaved, this, &COrvexDlg::ShowSnapshotSaved,
            Qt::QueuedConnection);
    connect(map_, &CMapDlg::notice, this,
            [this](const QString& text, bool error, const QString& folder) {
                status_->Show(text, error ? StatusLine::Kind::kError : StatusLine::Kind::kInfo, {},
                              folder);
            });
}

// The requested recording: its KVR file, or its AVI or FLV channel files.
std::vector<std::string> COrvexDlg::PlayingFiles() const {
    // After StopAndClear current_row_ is -1 while the core's state may still name the last
    // recording. The test keeps those names from being reported for a list they do not belong to.
    if (!core_ || closed_down_ || current_row_ < 0) return {};
    const PlaybackState& state = core_->State();
    const RecordingContainer family = state.reader_format.load();
    // The requested paths are strings that other threads can reach, so they are read under their
    // mutex. The result holds copies and stays valid after the lock is released.
    std::lock_guard lock(state.names_mutex);
    if (family == RecordingContainer::Kvr)
        return state.requested_kvr.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{state.requested_kvr};
    std::vector<std::string> files;
    for (const std::string& path : state.requested_channels[PlaybackState::ChannelIndex(family)])
        if (!path.empty()) files.push_back(path);
    return files;
}

// Where a snapshot went (a click opens its folder), or why it was not saved.
void COrvexDlg::ShowSnapshotSaved(int, const QString& path, const QString& error) {
    const Language& language = context_.GetLanguage();
    if (!error.isEmpty()) {
        // The form of arg with two arguments fills both places in one pass. Chained calls would
        // take a "%2" inside the path for a placeholder.
        status_->Show(language.GetText("IDS_TIPS_SnapshotFailed").arg(path, error),
                      StatusLine::Kind::kError);
        return;
    }
    status_->Show(language.GetText("IDS_TIPS_SnapshotSaved").arg(path), StatusLine::Kind::kInfo, {},
                  QFileInfo(path).absolutePath());
}

// Losing the sound server is said once per loss; playing goes on silently
// and the sound comes back by itself when the server does.
void COrvexDlg::SoundDeviceChanged(bool available) {
    // The sound coming back clears the flag silently, so that the next loss is told again.
    // Repeated reports of the same loss stop at the test below.
    if (available) {
        sound_loss_told_ = false;
        return;
    }
    if (sound_loss_told_) return;
    sound_loss_told_ = true;
    const QString text = context_.GetLanguage().GetText("IDS_TIPS_SoundLost");
    // A language table without this entry returns the marker kTextNotFound. The built-in text is
    // shown then, not the marker.
    ShowNotice(text == kTextNotFound ? QString(kSoundLostText) : text);
}

// May be called from a worker thread. Widgets can be touched on the window's own thread alone, so
// a foreign call posts itself to that thread with a copy of the text and returns before the notice
// is shown.
void COrvexDlg::ShowNotice(const QString& text) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { ShowNotice(text); }, Qt::QueuedConnection);
        return;
    }
    status_->Show(text, StatusLine::Kind::kWarning);
}

// A file of the recording cannot be played: the status line names it and
// says why; the other channels play.
void COrvexDlg::ShowUnplayable(int slot, const QString& path, int reason) {
    // A read error has two meanings, told apart by looking at the disk: if the path no longer
    // exists, the text about the missing file is chosen, otherwise the one about damage. Reasons
    // that are not listed here count as damage too.
    const char* key = reason == kNoDecodablePictures ? "IDS_TIPS_NoDecodablePictures"
                      : reason == kContainerReadError && !QFileInfo::exists(path)
                          ? "IDS_TIPS_PathFileExists"
                          : "IDS_TIPS_FileDamaged";
    status_->Show(context_.GetLanguage()
                      .GetText("IDS_TIPS_CannotPlay")
                      .arg(path, context_.GetLanguage().GetText(key)),
                  StatusLine::Kind::kError);
}

// After a scan: how many files could not be listed, the list on a click.
void COrvexDlg::ShowSkippedFiles() {
    const auto& skipped = catalogue_.Skipped();
    if (skipped.empty()) return;
    const Language& language = context_.GetLanguage();
    // The status line shows the count alone, for example 3, while this list carries one line per
    // file with its reason, for ShowDetails to display when the user asks for it.
    QStringList details;
    for (const SkippedFile& file : skipped)
        details << QString::fromStdString(file.path) + ": " +
                       language.GetText(file.reason == ScanRecord::Skip::kNoVideo
                                            ? "IDS_TIPS_NoPictures"
                                            : "IDS_TIPS_FileDamaged");
    status_->Show(language.GetText("IDS_TIPS_FilesSkipped").arg(skipped.size()),
                  StatusLine::Kind::kWarning, details);
}

void COrvexDlg::ShowDetails(const QStringList& details, const QString& title) {
    context_.GetShell().MessageBox(title + "\n\n" + details.join('\n'), "Varrow",
                                   MessageButtons::kOk, MessageIcon::kInformation);
}

// A channel of the recording declares pictures larger than the player shows:
// the channel stays blank and the user is told why, naming the file.
void COrvexDlg::ShowPictureSizeRefused(int slot, int width, int height) {
    if (slot < 0 || slot >= kChannels) return;
    const bool kvr = State().reader_format.load() == RecordingContainer::Kvr;
    // A KVR recording is one file for all its channels, and its row is kept in entry 0. With AVI
    // or FLV a channel has a file and a row of its own.
    const int row = channel_rows_[kvr ? 0 : slot];
    const QString file = row >= 0 && row < catalogue_.Model().Count()
                             ? QString::fromStdString(catalogue_.Model().Row(row).path)
                             : QStringLiteral("The recording");
    // Three bytes of picture buffer hold two pixels, hence the factor 2/3: a buffer of 3110400
    // bytes would be stated as 2073600 pixels, which is 1920 x 1080.
    ShowNotice(QString("%1: channel %2 declares pictures of %3 x %4, larger than the player shows "
                       "(at most %5 pixels, no side above %6); that channel is not shown.")
                   .arg(file)
                   .arg(slot + 1)
                   .arg(width)
                   .arg(height)
                   .arg(ACMovieFilter::kPictureBytes * 2 / 3)
                   .arg(kMaxPictureSide));
}

// Valid only while core_ exists. Code that may run before CreateEngine has to test core_ first.
PlaybackState& COrvexDlg::State() {
    return core_->State();
}

// Diagnostics for measurements: with VARROW_STATS_FILE set, the pictures
// each video window has shown, the images handed to it and its paints, and
// the timestamp of the picture on screen, are written there every second
// and at close.
void COrvexDlg::StartStatsFile() {
    stats_file_ = qEnvironmentVariable("VARROW_STATS_FILE");
    if (stats_file_.isEmpty()) return;
    // The zero point of the "ms" value in the file, so a reader can work out rates from two
    // readings without knowing the wall clock.
    created_ms_ = QDateTime::currentMSecsSinceEpoch();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &COrvexDlg::WriteStatsFile);
    timer->start(1000);
}

// Called by the timer and once more from CloseDown, before the core is shut down, so the file ends
// with the final counts. Without the environment variable it returns at once.
void COrvexDlg::WriteStatsFile() const {
    if (stats_file_.isEmpty()) return;
    QJsonArray shown, presented, painted, latest;
    for (int i = 0; i < kChannels; ++i) {
        const GCEVideoDialog* window = layout_->Window(i);
        shown.append(window->ShownCount());
        presented.append(window->ReceivedCount());
        painted.append(window->PaintedCount());
        latest.append(qint64(window->ShownTimestamp()));
    }
    const QJsonObject stats{{"ms", QDateTime::currentMSecsSinceEpoch() - created_ms_},
                            {"shown", shown},
                            {"presented", presented},
                            {"painted", painted},
                            {"latest", latest}};
    // Written beside and renamed over, so a reader never sees half a file,
    // but not synced: a sync waits for the disk, on the thread that paints.
    const QString part = stats_file_ + ".part";
    QFile out(part);
    // A file that cannot be opened skips this round. The previous figures stay in place and the
    // timer tries again a second later.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const QByteArray bytes = QJsonDocument(stats).toJson(QJsonDocument::Compact);
    const bool written = out.write(bytes) == bytes.size();
    // Closing writes out QFile's buffer, so it has to come before the rename, or a reader could
    // find the new name with bytes still missing.
    out.close();
    // A short write leaves the last complete file under its name. On POSIX systems std::rename
    // replaces an existing target, which QFile::rename would refuse to do.
    if (written)
        std::rename(QFile::encodeName(part).constData(),
                    QFile::encodeName(stats_file_).constData());
}

// A path of the command line: a folder is opened and scanned; a recording
// is played once the folder two levels above it is scanned; anything else is
// named in a message and nothing is scanned.
void COrvexDlg::StartWithFile(const QString& file) {
    // Set before the path is checked. A path that turns out to be wrong still counts as the user's
    // request, so the delayed OpenLastFolder does not open another folder behind the message.
    opened_any_ = true;
    const QFileInfo info(file);
    if (!info.exists()) {
        context_.GetShell().MessageBox(
            context_.GetLanguage().GetText("IDS_TIPS_PathNotFound").arg(file));
        return;
    }
    if (info.isDir()) {
        OpenFolderPath(info.absoluteFilePath());
        return;
    }
    const std::string path = file.toStdString();
    // Up to here nothing has been stopped: a path that does not exist or is no recording leaves
    // the present list and its playback as they were.
    if (!ContainerOfPath(path)) {
        context_.GetShell().MessageBox(
            context_.GetLanguage().GetText("IDS_TIPS_NotARecording").arg(file));
        return;
    }
    const std::string absolute = QFileInfo(file).absoluteFilePath().toStdString();
    const QString folder = QString::fromStdString(StartFolderForFile(absolute));
    StopAndClear();
    search_->ResetCarNumbers();
    if (folder.size() > kMaxUserPathLength) {
        context_.GetShell().MessageBox(kPathTooLongText);
        return;
    }
    catalogue_.SetCrossFileSystems(context_.GetSettings().Get(setting::kScanOtherFileSystems) != 0);
    // The folder is scanned for the list, and the absolute path tells the catalogue which
    // recording was asked for. An empty string means that the scan was started; otherwise it is
    // the message to show.
    const std::string message = catalogue_.OpenFolder(folder.toStdString(), absolute);
    if (!message.empty()) {
        context_.GetShell().MessageBox(QString::fromStdString(message));
        return;
    }
    // Stored only after the folder was accepted, because RunSearch scans the folder in this
    // setting and OpenLastFolder reopens it at the next start.
    context_.GetSettings().Set(setting::kFolderName, folder);
    AfterTransport();
}

// ---------------------------------------------------------------------------
// Messages and commands.

// The folder scan's rows and its end; any other number is ignored (0).
intptr_t COrvexDlg::OnMessage(uint32_t msg, intptr_t wparam, intptr_t lparam) {
    switch (msg) {
        case mainmsg::kScanFinished:
        case mainmsg::kScanRecord:
            return catalogue_.HandleMessage(msg, wparam, lparam);
        default:
            return 0;
    }
}

// The guarded way into OnCommand, for presses that may come before the engine exists or after
// closing. OnCommand itself uses core_ without a test, so code that calls it directly has to be
// sure of the core. The result 0 means that nothing was done.
MessageResult COrvexDlg::Command(int id) {
    if (closed_down_ || !core_) return 0;
    return OnCommand(id);
}

// The transport commands leave the switch with break and so reach AfterTransport, which refreshes
// the play buttons. The others return 1 from their own case, and an unknown id returns 0. A new
// command that changes the play mode belongs in the first group.
MessageResult COrvexDlg::OnCommand(int id) {
    switch (id) {
        case ctl::kStop:
            core_->Stop();
            break;
        case ctl::kPlay:
            core_->PlayForward();
            break;
        case ctl::kReverse:
            core_->PlayReverse();
            break;
        case ctl::kStep:
            core_->Step();
            break;
        case ctl::kSecondPlay:
            core_->SecondPlay();
            break;
        case ctl::kFullScreen:
            layout_->SetFullScreen(true);
            return 1;
        case ctl::kSingle:
        case ctl::kFour:
        case ctl::kEight:
        case ctl::kNine:
        case ctl::kTwelve:
            PickLayout(id);
            return 1;
        case ctl::kLast:
            layout_->LastButton();
            return 1;
        case ctl::kNext:
            layout_->NextButton();
            return 1;
        case ctl::kSnapshot:
            TakeSnapshot();
            return 1;
        case ctl::kMute:
            ToggleMute();
            return 1;
        case ctl::kSetting: {
            // Lives on the stack for as long as exec runs, and its connections end with it. A
            // close requested from inside the dialog is carried out while exec is still on the
            // stack.
            CSetting dialog(context_, this);
            connect(&dialog, &CSetting::MapSettingsChanged, map_, &CMapDlg::ApplySettings);
            connect(&dialog, &CSetting::CloseRequested, this, [this] { Command(ctl::kClose); });
            dialog.exec();
            // Read again after the dialog, as the code page may have been changed there; the model
            // would otherwise go on decoding its texts with the old one.
            catalogue_.Model().SetTextCodePage(
                context_.GetSettings().Get(setting::kCarInfoCodePage));
            return 1;
        }
        case ctl::kOpenFile:
            // The first press brings the list back when the map is showing or the panel is folded.
            // A press with the list already in view opens the folder dialog.
            if (side_shows_map_ || side_collapsed_) {
                side_collapsed_ = false;
                ShowSidePanel(false);
            } else {
                OpenFolder();
            }
            return 1;
        case ctl::kMap:
            ShowSidePanel(true);
            return 1;
        case ctl::kVideo:
            // The map beside the video layout: neither covers the other.
            layout_->SetFullScreen(false);
            map_->SetEnlarged(false);
            ShowSidePanel(true);
            return 1;
        case ctl::kLanguage:
            controls_->Button(ctl::kLanguage)->showMenu();
            return 1;
        case ctl::kHelp:
            OpenHelp();
            return 1;
        case ctl::kFold:
            side_collapsed_ = !side_collapsed_;
            Relayout();
            return 1;
        case ctl::kWiden:
            // The step stays between 1 and kMaxStep: widening at the top and narrowing at the
            // bottom leave it unchanged.
            side_step_ = std::min(side_step_ + 1, kMaxStep);
            Relayout();
            return 1;
        case ctl::kNarrow:
            side_step_ = std::max(side_step_ - 1, 1);
            Relayout();
            return 1;
        case ctl::kClose:
            // The core is shut down at once, but accept waits in the queue, so the button or
            // dialog that sent the command can finish its own handling before the event loop in
            // Run ends.
            CloseDown();
            QMetaObject::invokeMethod(
                this, [this] { QDialog::accept(); }, Qt::QueuedConnection);
            return 1;
        case ctl::kMaximise:
            isMaximized() ? showNormal() : showMaximized();
            return 1;
        case ctl::kMinimise:
            showMinimized();
            return 1;
        case ctl::kSearch:
            RunSearch();
            return 1;
        case ctl::kBackup:
            RunBackup();
            return 1;
        default:
            return 0;
    }
    AfterTransport();
    return 1;
}

// The mode is read back from the core instead of being assumed from the command, so the buttons
// are right even when a command changed nothing, such as play with an empty list.
void COrvexDlg::AfterTransport() {
    controls_->ShowPlayMode(core_->PlayMode());
}

// The position carries either a time or one of the marker values, so the markers have to be sorted
// out first. After a new recording or a leave marker, the next real position starts the wave
// panel's run with the duration, and the ones after it move the run along. Position 0 of a 300
// second recording thus becomes StartRun(300), and the following one becomes SetPosition.
void COrvexDlg::OnPosition(int duration_seconds, qint64 position) {
    if (closed_down_) return;
    switch (position) {
        case kMarkerNewRecording:
            waiting_position_ = true;
            return;
        case kMarkerLeave:
            wave_->EndRun();
            waiting_position_ = true;
            return;
        case kMarkerEndOfStream:
            wave_->EndRun();
            // Queued, so this report is finished before the next recording is started and the
            // state is changed again.
            QMetaObject::invokeMethod(this, &COrvexDlg::PlayNextRecording, Qt::QueuedConnection);
            return;
        default:
            break;
    }
    if (waiting_position_) {
        waiting_position_ = false;
        wave_->StartRun(duration_seconds);
    } else {
        wave_->SetPosition(position, duration_seconds);
    }
}

// Goes on with the row after the last one that belongs to the present recording. A channel set has
// several rows selected: with row 4 current and rows 4 to 7 selected, row 8 is next.
void COrvexDlg::PlayNextRecording() {
    if (closed_down_) return;
    int last = current_row_;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        last = std::max(last, index.row());
    const int next = last + 1;
    // last is -1 when nothing has been played or selected; the code then stops instead of starting
    // at row 0. The end of the list leads to the same stop.
    if (last >= 0 && next < catalogue_.Model().Count()) {
        PlayRow(next);
        return;
    }
    const auto rows = list_->selectionModel()->selectedRows();
    if (!rows.isEmpty()) list_->scrollTo(rows.front());
    core_->Stop();
    AfterTransport();
}

// Every start from the list, the calendar, the map or the catalogue comes through here. The
// catalogue resolves the row to its files first. A row that does not exist is ignored silently,
// and a file that has gone is told to the user; in both cases the recorded rows stay those of the
// previous recording.
void COrvexDlg::PlayRow(int row, int second) {
    const RowPlay play = catalogue_.PlayRow(row);
    if (play.result == RowPlay::Result::NoRow) return;
    if (play.result == RowPlay::Result::FileMissing) {
        context_.GetShell().MessageBox(context_.GetLanguage().GetText("IDS_TIPS_PathFileExists"));
        return;
    }
    current_row_ = play.row;
    channel_rows_ = play.channel_rows;
    // Done for the first recording that is played and not again, so the layout does not jump from
    // one recording to the next. Rows on three channels, for example, ask for a layout for 3 and
    // give four windows, unless the user has picked one.
    if (!layout_fitted_) {
        layout_fitted_ = true;
        FitLayoutToChannels(int(std::count_if(channel_rows_.begin(), channel_rows_.end(),
                                              [](int r) { return r >= 0; })));
    }
    // The selection also steers PlayNextRecording, so it has to cover all rows of a channel set.
    // When the catalogue names none, the played row stands alone.
    SelectRows(play.selected_rows.empty() ? std::vector<int>{play.row} : play.selected_rows);
    // Set before the core is started, so that the first position of the new recording opens a new
    // run on the wave panel instead of moving the old one.
    waiting_position_ = true;
    if (play.container == RecordingContainer::Kvr) {
        core_->PlayKvr(play.kvr_path, second);
    } else {
        std::array<std::string, kPlaybackSlots> paths;
        std::copy_n(play.channel_paths.begin(), kPlaybackSlots, paths.begin());
        // A negative master channel means that none was determined; channel 0 is used then.
        core_->PlayChannelSet(play.container, paths, std::max(play.master_channel, 0), second);
    }
    AfterTransport();
}

// The rows are gathered into one selection and applied in a single call, so the list changes from
// the old rows to the new ones in one step. The Rows flag widens the column 0 index to the whole
// row. An empty list of rows clears the selection and leaves the scroll position.
void COrvexDlg::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = catalogue_.Model().index(row, 0);
        selection.select(index, index);
    }
    list_->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.empty()) list_->scrollTo(catalogue_.Model().index(rows.front(), 0));
}

// The row is named by its id, as the request may wait in the queue; nothing
// is played when it has left the list meanwhile.
void COrvexDlg::PlayFromTime(uint64_t row_id, int second) {
    if (closed_down_) return;
    const int row = catalogue_.Model().RowOfId(row_id);
    if (row < 0) return;
    // PlayFromClock can pass a negative second, for a time before the first recording; playing
    // then starts at the beginning.
    PlayRow(row, std::max(second, 0));
}

// The last row that started at or before `t` (the first row when none did)
// plays from `t`, once this request has been handled.
void COrvexDlg::PlayFromClock(qint64 t) {
    if (closed_down_) return;
    const RecordingListModel& model = catalogue_.Model();
    if (model.Count() == 0) return;
    int row = 0;
    // Keeps the last match in list order, which is the latest start as long as the rows are sorted
    // by time. With starts at 100, 400 and 700, a time of 450 gives the second row and second 50.
    // A time of 50 matches none, so the first row stays with second -50, which PlayFromTime raises
    // to 0.
    for (int r = 0; r < model.Count(); ++r)
        if (model.Row(r).entry.start_seconds <= t) row = r;
    const RecordingRow& played = model.Row(row);
    // Id and second are copied out because the list may change before the queued call runs, which
    // would leave a reference to the row or its number pointing elsewhere.
    const uint64_t id = played.id;
    const int second = int(t - played.entry.start_seconds);
    QMetaObject::invokeMethod(
        this, [this, id, second] { PlayFromTime(id, second); }, Qt::QueuedConnection);
}

// The video window's Property: the properties of the one channel it shows.
void COrvexDlg::ShowProperty(int window) {
    if (window < 0 || window >= kChannels) return;
    const int row = PropertyRowForSlot(channel_rows_, State().reader_format.load(), window);
    // Covers both a window without a row and a row number that lies beyond the present list.
    if (row < 0 || row >= catalogue_.Model().Count()) {
        context_.GetShell().MessageBox(kNoVideoData);
        return;
    }
    auto* dialog = new SingleProperty(this, &context_.GetLanguage());
    // open returns at once and the dialog outlives this function, so it is created on the heap and
    // deletes itself when it is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetValues(FillSingleProperty(catalogue_.Model().Row(row), window));
    dialog->open();
}

void COrvexDlg::ShowRowProperty(int row) {
    auto* dialog = new FileProperty(this, &context_.GetLanguage());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->FillFromRow(catalogue_.Model(), row);
    dialog->open();
}

// The row menu: the file's properties, and Verify for the backup or export
// folder whose SHA256SUMS covers the row (or a folder the user picks when
// none does, and below the list).
void COrvexDlg::ListMenu(const QPoint& pos) {
    const QModelIndex index = list_->indexAt(pos);
    // -1 stands for a click below the last row. The properties entry is left out then, and
    // VerifyRow goes straight on to asking for a folder.
    const int row = index.isValid() ? index.row() : -1;
    QMenu menu(this);
    // The commands run once the menu has closed.
    if (row >= 0)
        connect(
            BuildListMenu(&menu, context_.LanguageName()), &QAction::triggered, this,
            [this, row] { ShowRowProperty(row); }, Qt::QueuedConnection);
    connect(
        menu.addAction(EvidenceText(&context_.GetLanguage(), evidence_text::kVerify)),
        &QAction::triggered, this, [this, row] { VerifyRow(row); }, Qt::QueuedConnection);
    menu.exec(list_->viewport()->mapToGlobal(pos));
}

void COrvexDlg::VerifyRow(int row) {
    std::string folder;
    if (row >= 0 && row < catalogue_.Model().Count())
        folder = SumsFolderFor(catalogue_.Model().Row(row).path, catalogue_.Folder());
    if (folder.empty()) {
        const auto chosen = context_.GetShell().BrowseFolder(
            EvidenceText(&context_.GetLanguage(), evidence_text::kVerifyChoose),
            QString::fromStdString(catalogue_.Folder()));
        // A cancelled dialog gives no value and a confirmed one may give an empty path; neither
        // starts a check.
        if (!chosen || chosen->isEmpty()) return;
        // Encoded the way the file system names files, so that a name with special characters is
        // found again when the folder is opened.
        folder = QFile::encodeName(*chosen).toStdString();
    }
    auto* dialog = new CVerifyDlg(folder, &context_.GetLanguage(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Expects a live core; the slider's connection and DoKeyAction test for it before they call. One
// volume slider serves both sides, so left and right get the same value and an earlier balance is
// evened out. Ids other than volume and speed are ignored.
void COrvexDlg::SliderCommand(int id, int position) {
    if (id == ctl::kVolume) {
        core_->SetVolume(SliderToVolume(position), SliderToVolume(position));
        return;
    }
    if (id != ctl::kSpeed) return;
    State().second_play.Reset();
    core_->SetSpeedPosition(position);
}

void COrvexDlg::SeekToSecond(int second) {
    if (closed_down_ || !core_) return;
    // Paused, the picture at the new time is shown and play stays paused.
    const int mode = core_->PlayMode();
    const int64_t shown = core_->ShownFileTimeMs();
    // While paused the target becomes a distance from the picture on screen. With the picture at
    // 12500 ms and second 20 asked for, SeekBy gets 20000 - 12500 = 7500. A negative shown time
    // means there is no picture to measure from, so the plain seek is used.
    if ((mode == kPausedForward || mode == kPausedReverse) && shown >= 0)
        core_->SeekBy(int64_t(second) * 1000 - shown);
    else
        core_->SeekToSecond(second);
}

void COrvexDlg::PausePlay() {
    if (closed_down_ || !core_) return;
    core_->Pause();
    AfterTransport();
}

// Brings the slider along when the mixer's volume changes, including changes made outside this
// window. Reports about other mixer controls are skipped.
void COrvexDlg::MixerChanged(quint32 control) {
    if (control != kMixerControlVolume || closed_down_) return;
    int left = 0, right = 0;
    if (core_->GetVolume(&left, &right)) controls_->ShowVolume(VolumeToSlider(left, right));
}

// Step 0 asks for the next size: the present step goes up by one, and at kMaxStep the remainder is
// 0 and the cycle starts again at 1. An explicit 1, 2 or 3 is taken as it is, and other values
// fall back to 1.
void COrvexDlg::SetSensorStep(WParam step) {
    if (step == 0)
        sensor_step_ = sensor_step_ % kMaxStep + 1;
    else
        sensor_step_ = step >= 4 || step < 0 ? 1 : int(step);
    Relayout();
}

// The clips are cut by an export job of their own while playing goes on
// forward. Clips that exist already are replaced only when the user says so.
void COrvexDlg::Export(int start, int end) {
    if (closed_down_ || !core_) return;
    Shell& shell = context_.GetShell();
    const QString caption = ClipSavingFailedCaption(context_.LanguageName());
    // One export runs at a time. This is asked before the request is built, so a second attempt
    // does not get as far as the question about replacing files.
    if (core_->ExportRunning()) {
        shell.MessageBox(ExportText(context_.GetLanguage(), export_text::kRunning), caption,
                         MessageButtons::kOk, MessageIcon::kWarning);
        return;
    }
    ClipExportRequest request = core_->ExportRequest(start, end);
    request.evidence = export_evidence_;
    // The targets are looked up before the job starts, as the question has to be put on this
    // thread. An answer other than Yes leaves the existing clips alone and starts nothing.
    const std::vector<std::string> existing = ClipExportJob::ExistingTargets(request);
    if (!existing.empty()) {
        QStringList names;
        for (const std::string& path : existing) names << QString::fromStdString(path);
        const QString question =
            ExportText(context_.GetLanguage(),
                       names.size() == 1 ? export_text::kReplaceOne : export_text::kReplaceMany);
        if (shell.MessageBox(question.arg(names.join("\n")), caption, MessageButtons::kYesNo,
                             MessageIcon::kQuestion) != MessageAnswer::kYes)
            return;
        // Set only after the user agreed, for this one request; the next export asks again.
        request.overwrite = true;
    }
    std::string error;
    if (!core_->StartExport(request, &error)) {
        shell.MessageBox(QString::fromStdString(error), caption, MessageButtons::kOk,
                         MessageIcon::kWarning);
        return;
    }
    // Playing goes on forward while the clip is written, as it always did
    // when a cut was asked for (the second cut point paused it).
    if (core_->PlayMode() != kPlayingForward) core_->PlayForward();
    AfterTransport();
}

void COrvexDlg::ExportEnded(int outcome, const QString& error, const QStringList& files) {
    if (closed_down_) return;
    progress_->hide();
    // The outcome travels through the queued signal as an int and is turned back into the
    // enumeration here. A cancelled export is told in the status line, a failed one in a message
    // box that has to be confirmed.
    switch (ClipExportResult::Outcome(outcome)) {
        case ClipExportResult::Outcome::kDone: {
            // "Clip saved in FOLDER: NAME, NAME", the evidence files in the details.
            QStringList clips;
            for (const QString& file : files)
                if (file.endsWith(".avi", Qt::CaseInsensitive)) clips << QFileInfo(file).fileName();
            // The folder is taken from the first file and also opens on a click in the status
            // line; an empty list of files gives an empty folder.
            const QString folder = files.isEmpty() ? QString() : QFileInfo(files[0]).absolutePath();
            status_->Show(ExportText(context_.GetLanguage(), export_text::kSaved)
                              .arg(folder, clips.join(", ")),
                          StatusLine::Kind::kInfo, files, folder);
            break;
        }
        case ClipExportResult::Outcome::kCancelled:
            status_->Show(ExportText(context_.GetLanguage(), export_text::kCancelled),
                          StatusLine::Kind::kWarning);
            break;
        case ClipExportResult::Outcome::kFailed:
            context_.GetShell().MessageBox(
                ExportText(context_.GetLanguage(), export_text::kFailed).arg(error),
                                           ClipSavingFailedCaption(context_.LanguageName()),
                                           MessageButtons::kOk, MessageIcon::kWarning);
            break;
    }
}

void COrvexDlg::ToggleMute() {
    muted_ = !muted_;
    if (!core_->HasMuteControl()) {
        context_.GetShell().MessageBox(context_.GetLanguage().GetText("IDS_AUDIO_NOT_USED"));
        return;
    }
    core_->SetMute(muted_);
    controls_->ShowMute(muted_);
}

// A window without a picture would be served by whatever it shows next, long
// after the press: it is refused with a notice instead.
void COrvexDlg::TakeSnapshot() {
    const int channel = layout_->SelectedChannel();
    if (!layout_->Window(channel)->HasPicture()) {
        status_->Show(context_.GetLanguage().GetText("IDS_TIPS_NoSnapshotPicture"),
                      StatusLine::Kind::kWarning);
        return;
    }
    core_->TakeSnapshot(channel);
}

// The channels are taken as they are given. TakeSnapshot tests its window for a picture, this
// method does not, so the caller has to choose windows that have one and pass an empty list when
// there are none.
void COrvexDlg::TakeSnapshots(const std::vector<int>& channels) {
    if (channels.empty()) {
        status_->Show(context_.GetLanguage().GetText("IDS_TIPS_NoSnapshotPicture"),
                      StatusLine::Kind::kWarning);
        return;
    }
    for (int channel : channels) core_->TakeSnapshot(channel);
}

// Before a new list (another folder, a search): play stops and the map
// drops the previous list's track until the new one is scanned.
void COrvexDlg::StopAndClear() {
    core_->Stop();
    // The empty list stands until OnScanFinished hands over the files of the new list.
    core_->SetTrackFiles({});
    AfterTransport();
    wave_->EndRun();
    // The row numbers belong to the list that is about to go. Left in place, they would point at
    // unrelated recordings in the new one, and the properties and flags would be read from those.
    current_row_ = -1;
    channel_rows_.fill(-1);
}

void COrvexDlg::OpenFolder() {
    const auto folder = context_.GetShell().BrowseFolder(
        context_.GetLanguage().GetText("IDS_TIPS_SeleteDirectory_rec"),
        context_.GetSettings().Get(setting::kFolderName));
    // No value means the dialog was cancelled, which is passed over in silence. An empty path was
    // confirmed by the user and gets a message.
    if (!folder) return;
    if (folder->isEmpty()) {
        context_.GetShell().MessageBox(kPathEmptyText);
        return;
    }
    OpenFolderPath(*folder);
}

void COrvexDlg::OpenFolderPath(const QString& folder) {
    opened_any_ = true;
    // Checked before StopAndClear, so a path that is too long does not interrupt what is playing.
    if (folder.size() > kMaxUserPathLength) {
        context_.GetShell().MessageBox(kPathTooLongText);
        return;
    }
    StopAndClear();
    // The car numbers belong to one folder's recordings. OnNewCarNumber fills the list again as
    // the catalogue reports them.
    search_->ResetCarNumbers();
    catalogue_.SetCrossFileSystems(context_.GetSettings().Get(setting::kScanOtherFileSystems) != 0);
    const std::string message = catalogue_.OpenFolder(folder.toStdString());
    if (!message.empty()) {
        context_.GetShell().MessageBox(QString::fromStdString(message));
        return;
    }
    context_.GetSettings().Set(setting::kFolderName, folder);
}

// Sorts the paths first and acts afterwards. The rejected ones are named together in one message,
// and the rest are still opened. The folder setting is left alone, so a later search scans the
// last opened folder and not the place of these files.
void COrvexDlg::OpenFiles(const QStringList& files) {
    opened_any_ = true;
    QStringList missing;
    std::vector<std::string> paths;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile()) {
            // A folder exists without being a file, so it is reported as not being a recording; a
            // path with nothing behind it is reported as not found.
            missing << context_.GetLanguage()
                           .GetText(info.exists() ? "IDS_TIPS_NotARecording"
                                                  : "IDS_TIPS_PathNotFound")
                           .arg(file);
        } else if (!ContainerOfPath(file.toStdString())) {
            missing << context_.GetLanguage().GetText("IDS_TIPS_NotARecording").arg(file);
        } else {
            paths.push_back(info.absoluteFilePath().toStdString());
        }
    }
    if (!missing.isEmpty()) context_.GetShell().MessageBox(missing.join('\n'));
    // With no usable path the present list and its playback go on untouched.
    if (paths.empty()) return;
    StopAndClear();
    catalogue_.OpenFiles(paths, paths.front());
}

void COrvexDlg::RunSearch() {
    const QString folder = context_.GetSettings().Get(setting::kFolderName);
    // A search keeps the panel's criteria and its car numbers as they are.
    const SearchCriteria criteria = search_->GetCriteria();
    // The criteria were read above. The car numbers are not reset here, unlike in OpenFolderPath,
    // as the user may want to search again with another one.
    StopAndClear();
    catalogue_.SetCrossFileSystems(context_.GetSettings().Get(setting::kScanOtherFileSystems) != 0);
    const std::string message = catalogue_.Search(folder.toStdString(), criteria);
    if (!message.empty()) context_.GetShell().MessageBox(QString::fromStdString(message));
}

void COrvexDlg::RunBackup() {
    RunBackupCommand(this, context_.GetShell(), &context_.GetLanguage(), catalogue_.PlayedPaths(),
                     catalogue_.Folder());
}

// The manual ships in the program's resources, in the interface language.
void COrvexDlg::OpenHelp() {
    // Created at the first request and kept, so later calls bring the same window forward. Its
    // parent deletes it.
    if (!help_) help_ = new CHelpDlg(this);
    help_->ShowManual(context_.LanguageName());
}

void COrvexDlg::ShowSidePanel(bool map) {
    side_shows_map_ = map;
    Relayout();
}

// The close button: readers and pre-scan, clock, channel filter, sound,
// snapshots, mixer.
void COrvexDlg::CloseDown() {
    if (closed_down_ || !core_) return;
    // Set before anything else happens. A message box further down runs an event loop, in which
    // queued reports can arrive; their handlers see the flag and return. ExportEnded is silent for
    // the same reason, so the end of an export is told here once.
    closed_down_ = true;
    // A running export is stopped first: anything slower before it (the
    // settings are written through to disk) would let it finish meanwhile.
    // What it did is then told as it is: an export that ended on its own
    // before it saw the cancel left complete clips, not a cancelled one.
    if (core_->ExportRunning()) {
        core_->CancelExport();
        // The result is final only after the job has ended, so it is read after the wait and not
        // right after the cancel request.
        core_->WaitForExport();
        const ClipExportResult ended = core_->LastExportResult();
        const QString caption = ClipSavingFailedCaption(context_.LanguageName());
        if (ended.outcome == ClipExportResult::Outcome::kCancelled)
            context_.GetShell().MessageBox(
                ExportText(context_.GetLanguage(), export_text::kClosedCancelled), caption,
                MessageButtons::kOk, MessageIcon::kInformation);
        else if (ended.outcome == ClipExportResult::Outcome::kFailed)
            context_.GetShell().MessageBox(
                ExportText(context_.GetLanguage(), export_text::kFailed)
                    .arg(QString::fromStdString(ended.error)),
                caption, MessageButtons::kOk, MessageIcon::kWarning);
    }
    // The geometry and the selected window are read from live widgets, so this runs while the
    // window still stands as the user left it.
    SaveState();
    WriteStatsFile();
    // Both ways by which others reach into the core are cut before Shutdown. The core object
    // itself is kept, so methods such as ChannelClosed can still read its state afterwards.
    map_->SetTrackScanWaker({});
    context_.SetShowModeConsumer(nullptr);
    core_->Shutdown();
}

// ---------------------------------------------------------------------------
// Catalogue.

void COrvexDlg::OnNewCarNumber(const std::string& car_number) {
    // Two forms are handed over: the text decoded with the code page from the settings, and the
    // number as the recorder wrote it.
    search_->AddCarNumber(
        RecorderText(car_number, context_.GetSettings().Get(setting::kCarInfoCodePage)),
        car_number);
}

void COrvexDlg::OnFolderSummary(const FolderSummary& summary) {
    search_->SetSummary(summary.kinds, summary.earliest_start, summary.latest_end);
}

void COrvexDlg::OnScanFinished(const std::vector<CatalogueEntry>& entries) {
    calendar_->SetEntries(entries);
    ShowSkippedFiles();
    // The track is built from the new list once its rows are known. If the window was closed
    // during the scan, the core is left alone.
    if (core_ && !closed_down_) core_->SetTrackFiles(catalogue_.PlayedPaths());
}

void COrvexDlg::OnSelectAndPlay(const RowPlay& play) {
    if (play.row >= 0) PlayRow(play.row);
}

void COrvexDlg::OnScanNotice(const std::string& text) {
    status_->Show(QString::fromStdString(text), StatusLine::Kind::kInfo);
}

// ---------------------------------------------------------------------------
// Hosts.

bool COrvexDlg::ChannelClosed(int channel) const {
    return core_ && channel >= 0 && channel < kChannels &&
           core_->State().channel_closed[channel].load() != 0;
}

void COrvexDlg::SetChannelClosed(int channel, bool closed) {
    if (core_ && !closed_down_) core_->SetChannelClosed(channel, closed);
}

bool COrvexDlg::ChannelHasRow(int channel) const {
    if (!core_ || channel < 0 || channel >= kChannels) return false;
    // For a KVR recording entry 0 answers for every channel; channel 5 of an AVI recording looks
    // at entry 5.
    return channel_rows_[core_->State().reader_format.load() == RecordingContainer::Kvr
                             ? 0
                             : channel] >= 0;
}

bool COrvexDlg::ReversePlay() const {
    return core_ && core_->State().reverse_mode.load() != 0;
}

void COrvexDlg::SetExportPaths(const std::array<std::string, 12>& paths) {
    if (core_) core_->SetExportPaths(paths);
}

// Gives four zeros when no row of the present list is being played, so callers need no separate
// test for that case.
std::array<int, 4> COrvexDlg::RecordingFlags() const {
    std::array<int, 4> flags{};
    if (current_row_ < 0 || current_row_ >= catalogue_.Model().Count()) return flags;
    const RecordingRow& row = catalogue_.Model().Row(current_row_);
    // The same digits the tool's clip names carry.
    const std::array<unsigned, 4> digits = RecordingFlagDigits(row.path, row.container);
    std::copy(digits.begin(), digits.end(), flags.begin());
    return flags;
}

// ---------------------------------------------------------------------------
// Window.

void COrvexDlg::ApplyTexts() {
    ApplyDialogTexts(this, kDialogId, context_.GetLanguage());
    controls_->ApplyTooltips(context_.GetLanguage());
    std::array<QString, RecordingListModel::kColumnCount> headers;
    for (int c = 0; c < RecordingListModel::kColumnCount; ++c)
        headers[c] = context_.GetLanguage().GetText(kColumns[c].key);
    // The headers are set before FitListColumns, which measures them; the other way round the
    // widths would fit the previous language.
    catalogue_.Model().SetHeaderTexts(headers);
    FitListColumns();
    search_->RefreshLanguage();
    wave_->RefreshTexts();
    map_->RefreshTexts();
    progress_->ApplyTexts(context_.GetLanguage());
    // A hidden manual is not reloaded here, since ShowManual passes the current language when it
    // is next opened.
    if (help_ && help_->isVisible()) help_->SetLanguage(context_.LanguageName());
    update();
}

void COrvexDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();  // never closes the window
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

bool COrvexDlg::OwnsWidget(const QWidget* widget) const {
    if (!widget) return false;
    // The map page's browser is a window of its own, embedded in the map panel.
    const QWidget* top = widget->window();
    // A dialog opened from this window is a top-level window of its own and does not count, so its
    // keys and drops stay with it. The layout counts separately while it is full screen, because
    // it is then a top-level window too.
    return top == this || (map_ && top == map_->BrowserWindow()) ||
           (layout_ && layout_->IsFullScreen() && top == layout_);
}

// Sees the events of the whole application, so it first makes sure that the widget belongs to this
// window. Returning false lets the event go on to its widget. A key goes on when it has no action
// here, or when the widget uses it itself.
bool COrvexDlg::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !OwnsWidget(widget) || closed_down_) return false;
        const auto action = KeyActionOf(*static_cast<QKeyEvent*>(event));
        if (!action || WidgetTakesKey(widget, *action)) return false;
        event->accept();  // an override: the key comes as a press, not a shortcut
        // Qt sends a key first as a shortcut override and then as a press. Acting on the press
        // alone keeps one keystroke from being carried out twice.
        if (type == QEvent::KeyPress) DoKeyAction(*action);
        return true;
    }
    // Enter and move have to be accepted as well, or Qt would not deliver the drop that follows.
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !OwnsWidget(widget)) return false;
        return HandleDrop(event);
    }
    return QDialog::eventFilter(watched, event);
}

// Local files and folders are taken; anything else is left to the widget.
bool COrvexDlg::HandleDrop(QEvent* event) {
    // The enter and move events derive from QDropEvent, so one cast serves all three types.
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList paths;
    if (drop->mimeData())
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return false;
    // Forced to a copy: after a move the drag's source may delete the files, which are merely
    // opened here.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        // The drag's source waits for the drop to return: open afterwards.
        QMetaObject::invokeMethod(
            this, [this, paths] { OpenDropped(paths); }, Qt::QueuedConnection);
    }
    return true;
}

void COrvexDlg::OpenDropped(const QStringList& paths) {
    if (closed_down_ || paths.isEmpty()) return;
    if (layout_->IsFullScreen()) layout_->SetFullScreen(false);
    // One path may be a folder or a recording. With several, a folder among them is refused by
    // OpenFiles, which names it in its message.
    if (paths.size() == 1)
        StartWithFile(paths.front());
    else
        OpenFiles(paths);
}

// The cases that break change the transport directly and need the AfterTransport at the end. Those
// that return went through OnCommand, which refreshes the buttons itself where needed, or changed
// something that does not touch the play mode.
void COrvexDlg::DoKeyAction(KeyAction action) {
    if (closed_down_ || !core_) return;
    switch (action) {
        case KeyAction::kPlay:
            OnCommand(ctl::kPlay);
            return;
        case KeyAction::kReverse:
            OnCommand(ctl::kReverse);
            return;
        case KeyAction::kStepBack:
            core_->StepBack();
            break;
        case KeyAction::kStepForward:
            // Stopped, the step button's command picks the recording.
            if (core_->PlayMode() == kStopped) {
                OnCommand(ctl::kStep);
                return;
            }
            core_->StepForward();
            break;
        case KeyAction::kSeekBack:
            core_->SeekBy(-kKeySeekMs);
            break;
        case KeyAction::kSeekForward:
            core_->SeekBy(kKeySeekMs);
            break;
        case KeyAction::kFaster:
        case KeyAction::kSlower: {
            const int step = action == KeyAction::kFaster ? 1 : -1;
            // The position stays within the slider's range: slower at position 0 gives 0 again.
            // The display follows through the core's SpeedChanged signal, as it does after a move
            // of the slider.
            const int position =
                std::clamp(core_->SpeedPosition() + step, 0, PlaybackControls::kSpeedPositions - 1);
            SliderCommand(ctl::kSpeed, position);
            return;
        }
        case KeyAction::kFullScreen:
            layout_->SetFullScreen(!layout_->IsFullScreen());
            return;
        case KeyAction::kLeaveFullScreen:
            layout_->SetFullScreen(false);
            return;
        case KeyAction::kMute:
            OnCommand(ctl::kMute);
            return;
        case KeyAction::kSnapshot:
            OnCommand(ctl::kSnapshot);
            return;
        case KeyAction::kOpenFolder:
            if (layout_->IsFullScreen()) layout_->SetFullScreen(false);
            OpenFolder();
            return;
        case KeyAction::kSingle:
            OnCommand(ctl::kSingle);
            return;
        case KeyAction::kFour:
            OnCommand(ctl::kFour);
            return;
        case KeyAction::kEight:
            OnCommand(ctl::kEight);
            return;
        case KeyAction::kNine:
            OnCommand(ctl::kNine);
            return;
        case KeyAction::kTwelve:
            OnCommand(ctl::kTwelve);
            return;
    }
    AfterTransport();
}

// ---------------------------------------------------------------------------
// Remembered state.

bool COrvexDlg::LayoutPicked() const {
    const IntSetting& s = setting::kScreenNum;
    // Read with a default of -1 instead of the setting's own default, which could not be told
    // apart from a choice the user made.
    return context_.GetSettings().GetInt(s.section, s.key, -1) >= 0;
}

// A layout button or key: the user's choice, kept for the next run (1 is
// the single window).
void COrvexDlg::PickLayout(int command) {
    int count = 1;
    switch (command) {
        case ctl::kSingle:
            layout_->SingleButton();
            break;
        case ctl::kFour:
            count = 4;
            break;
        case ctl::kEight:
            count = 8;
            break;
        case ctl::kNine:
            count = 9;
            break;
        case ctl::kTwelve:
            count = 12;
            break;
        default:
            // Returns before the setting is written, so an id that is no layout command does not
            // count as a choice.
            return;
    }
    if (count > 1) layout_->SetLayoutByCount(count);
    context_.GetSettings().Set(setting::kScreenNum, count);
}

// 1 channel: one window; up to 4: four; up to 8: eight; 9: nine; more: twelve.
void COrvexDlg::FitLayoutToChannels(int channels) {
    // The user's choice goes before the number of channels. The fitted layout is not stored
    // either, so it does not turn into a choice that would block the fitting at the next start.
    if (channels <= 0 || LayoutPicked()) return;
    const int count = channels == 1   ? 1
                      : channels <= 4 ? 4
                      : channels <= 8 ? 8
                      : channels == 9 ? 9
                                      : 12;
    if (count == 1)
        layout_->ShowSingle(layout_->SelectedChannel());
    else
        layout_->SetLayoutByCount(count);
}

// The selected window, the layout (set at creation from ScreenNum) and the
// window's place, as the last run left them.
void COrvexDlg::RestoreState() {
    const Settings& settings = context_.GetSettings();
    const int selected = settings.Get(setting::kSelectedWindow);
    // The selection comes before the layout, since the single window below shows the channel
    // selected here.
    if (selected >= 0 && selected < kChannels) layout_->SelectWindow(selected);
    if (LayoutPicked()) {
        const int count = settings.Get(setting::kScreenNum);
        if (count == 1)
            layout_->ShowSingle(layout_->SelectedChannel());
        else
            layout_->SetLayoutByCount(count);
    }
    const QByteArray geometry =
        QByteArray::fromBase64(settings.Get(setting::kWindowGeometry).toLatin1());
    // An empty value, as at the first start, keeps the size the constructor chose. The children
    // follow through resizeEvent, as initialised_ is set by now.
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

void COrvexDlg::SaveState() {
    const Settings& settings = context_.GetSettings();
    // The geometry is a block of bytes, so it is stored as Base64 text, which RestoreState
    // decodes. The layout is not written here because PickLayout stores it at the moment of
    // choice.
    settings.Set(setting::kWindowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
    settings.Set(setting::kSelectedWindow, layout_->SelectedChannel());
}

void COrvexDlg::OpenLastFolder() {
    // Runs from the event loop after construction. A path that was opened in the meantime, or a
    // window already closed, takes precedence.
    if (opened_any_ || closed_down_) return;
    const Settings& settings = context_.GetSettings();
    if (!settings.Get(setting::kOpenLastFolder)) return;
    const QString folder = settings.Get(setting::kFolderName);
    if (folder.isEmpty()) return;
    // The folder may lie on a drive that is not connected now. The status line says so without a
    // box to confirm, and the setting is kept for the next start.
    if (!QFileInfo(folder).isDir()) {
        status_->Show(context_.GetLanguage().GetText("IDS_TIPS_PathNotFound").arg(folder),
                      StatusLine::Kind::kInfo);
        return;
    }
    OpenFolderPath(folder);
}

void COrvexDlg::reject() {
    // Escape and the like never close the main window; the close button does.
}

void COrvexDlg::closeEvent(QCloseEvent* event) {
    CloseDown();
    QDialog::closeEvent(event);
}

void COrvexDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    update();
    // Resize events that come while the constructor is still building the children are left out;
    // the constructor lays out once at its end.
    if (initialised_) Relayout();
}

void COrvexDlg::mousePressEvent(QMouseEvent* event) {
    // The native window does not exist until the dialog has been shown or its handle was created,
    // and the move or resize is handed to that window's system.
    if (event->button() != Qt::LeftButton || !windowHandle()) return;
    const FrameHit hit = HitTestFrame(event->position().toPoint(), size());
    if (hit == FrameHit::kMove)
        windowHandle()->startSystemMove();
    else
        windowHandle()->startSystemResize(EdgesOf(hit));
}

// The window has no caption: its own area's context menu stands in for the
// system menu.
void COrvexDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Only on the top bar's own background: a child's unhandled menu request
    // (a video window's right button) is not the window menu.
    if (event->pos().y() >= MainWindowGeometry::kTopBar || childAt(event->pos())) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    QAction* about = menu.addAction(AboutTitle());
    // Leaving the menu without a choice returns null, which differs from the action.
    if (menu.exec(event->globalPos()) == about) ShowAbout();
}

QString COrvexDlg::AboutTitle() const {
    const QString title = context_.GetLanguage().DialogTitle(kAboutDialogId);
    return title.isEmpty() ? QStringLiteral("About monitor client") : title;
}

// The about box (dialog 100): the program's name and version, a copyright
// line and OK, in the current language.
void COrvexDlg::ShowAbout() {
    auto* box = new QDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QString("IDD%1").arg(kAboutDialogId));
    auto* column = new QVBoxLayout(box);
    auto* icon = new QLabel(box);
    icon->setPixmap(windowIcon().pixmap(48, 48));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* version = new QLabel(QStringLiteral("monitor, Version 2.0"), box);
    SetControlId(version, 1021);
    column->addWidget(version, 0, Qt::AlignHCenter);
    auto* copyright = new QLabel(box);
    SetControlId(copyright, 1023);
    column->addWidget(copyright, 0, Qt::AlignHCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    column->addWidget(buttons);
    box->setWindowTitle(AboutTitle());
    // Runs after the controls have been created and given their ids, so that the texts of the
    // current language can be put on them.
    ApplyDialogTexts(box, kAboutDialogId, context_.GetLanguage());
    box->open();
}

void COrvexDlg::mouseMoveEvent(QMouseEvent* event) {
    setCursor(CursorOf(HitTestFrame(event->position().toPoint(), size())));
}

void COrvexDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), skin::kWindowBackground);
    painter.setPen(skin::kTitleText);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(16);
    painter.setFont(font);
    // drawText takes the baseline, not the top edge. Adding the font's ascent to 6 leaves a gap of
    // 6 pixels above the title.
    painter.drawText(QPoint(12, 6 + QFontMetrics(font).ascent()), windowTitle());
}

// The one place that positions the children. It works from the window's size, the side step, the
// folded state and the sensor step, so code that changes one of these calls it afterwards.
void COrvexDlg::Relayout() {
    // The panels created before the controls can already ask for a new layout; there is nothing
    // complete to place until the controls exist.
    if (!controls_) return;
    const MainWindowGeometry g =
        ComputeMainGeometry(size(), side_step_, side_collapsed_, sensor_step_);
    for (const auto& [id, rect] : g.controls) {
        // The geometry also has entries that are not push buttons, such as the two sliders placed
        // below. Those two have to be present in it, as at throws for an id it does not know.
        if (QPushButton* button = controls_->Button(id)) button->setGeometry(rect);
    }
    controls_->SpeedSlider()->setGeometry(g.controls.at(ctl::kSpeed));
    controls_->VolumeSlider()->setGeometry(g.controls.at(ctl::kVolume));
    controls_->SpeedLabel()->setGeometry(g.speed_label);
    status_->setGeometry(g.status);
    const bool side = !g.side.isEmpty();
    // The enlarged map ("^") covers the video layout as well.
    map_->setGeometry(map_->Enlarged() ? g.map.united(g.layout) : g.map);
    list_->setGeometry(g.list);
    search_->setGeometry(g.search);
    // The map and the list with its search panel share the side area, so one or the other is
    // visible; with the panel folded, g.side is empty and both are hidden.
    map_->setVisible(side && side_shows_map_);
    list_->setVisible(side && !side_shows_map_);
    search_->setVisible(side && !side_shows_map_);
    // In full screen the layout is a window of its own and keeps the screen's size; placing it
    // here would shrink it to its spot in the main window.
    if (!layout_->IsFullScreen()) layout_->setGeometry(g.layout);
    wave_->setGeometry(g.wave);
    // Raised after the other children have been placed, since the enlarged map overlaps the video
    // layout and could otherwise lie beneath it.
    if (map_->isVisible() && map_->Enlarged()) map_->raise();
    progress_->move(CProgressBar::kLeft, CProgressBar::kTop);
    update();
}
