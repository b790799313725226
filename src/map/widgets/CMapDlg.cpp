/*
 * Shows a web map page in a panel, with buttons and labels laid over it, and exports the
 * recording's track to a file. Positions go from feeder_ through bridge_ to the page's scripts;
 * clicks, saved state and requests for settings come back through host_, which the page reaches
 * over a web channel. The constructor makes only the feeder and the controls. The first show makes
 * the view, tile handler, host and bridge, loads a page and starts the feeder a moment later. Once
 * the page reports that it is ready, its scripts are looked up and the feeder is told.
 */
#include "map/widgets/CMapDlg.h"

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/AppContext.h"
#include "app/widgets/DialogTexts.h"
#include "evidence/EvidenceTexts.h"
#include "evidence/TrackFile.h"
#include "map/MapTexts.h"
#include "map/widgets/MapBrowserWindow.h"
#include "map/widgets/MapPageHost.h"
#include "map/widgets/MapScriptBridge.h"
#include "map/widgets/MapTileSchemeHandler.h"
#include "platform/widgets/BrowserRendering.h"

namespace {

constexpr int kStartDelayMs = 100;    // the feeding threads start this long after creation
constexpr int kClearLineBottom = 60;  // "Clear line" sits this far above the bottom edge
constexpr int kNorthRight = 60;       // "North" sits this far left of the right edge
constexpr int kControlMargin = 2;
constexpr char kEmptyPage[] = "<HTML></HTML>";
constexpr char kBuiltInPage[] = ":/varrow/map/BuiltInMap.html";
constexpr char kPagesFolder[] = "images/";
constexpr char kTileCacheFolder[] = "TileCache/";  // in the program folder
constexpr qint64 kBytesPerMB = 1024 * 1024;
constexpr char kTrackFilter[] = "GPX (*.gpx);;KML (*.kml);;CSV (*.csv)";

// The page of each "MapType"; other values show the OpenStreetMap page.
const char* PageOf(int map_type) {
    switch (map_type) {
        case kMapGoogle:
            return "MapDlg.html";
        case kMapBaidu:
            return "Baidu_MapDlg.html";
        case kMapBing:
            return "Bing_MapDlg.html";
        default:
            return "Leaflet_MapDlg.html";
    }
}

// The web channel's script, present in every page before its own scripts run.
QWebEngineScript ChannelScript() {
    QFile file(":/qtwebchannel/qwebchannel.js");
    file.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName("qwebchannel");
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world is where the page's own scripts run; in another world they would not see the
    // channel class this defines.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

// The program's resources live in a static library; register them before use.
static void RegisterResources() {
    // Kept in a function outside any namespace because the macro declares a function of its own,
    // which would otherwise be looked up in the wrong scope.
    Q_INIT_RESOURCE(varrow);
}

// The order matters: ApplyMapSettings uses feeder_, BuildControls parents the controls to
// browser_, and RefreshTexts sets texts on controls that must exist by then.
CMapDlg::CMapDlg(AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), browser_(std::make_unique<MapBrowserWindow>()) {
    RegisterResources();
    const Settings& settings = context_.GetSettings();
    MapTrackFeeder::Hooks hooks;
    hooks.language_name = [this] { return context_.LanguageName().toStdString(); };
    hooks.diagnostics = [this](const MapTrackFeeder::Diagnostics& d) {
        // Queued, so the labels are changed in the panel's thread whichever thread reports; the
        // values are copied into the call.
        QMetaObject::invokeMethod(
            this, [this, d] { ShowDiagnostics(d); }, Qt::QueuedConnection);
    };
    feeder_ =
        std::make_unique<MapTrackFeeder>(context_.MapType(), settings.Get(setting::kMapOffset),
                                         settings.Get(setting::kMapPlayBack), hooks);
    // There is no tile handler yet, so this sets only the feeder's code page; CreatePage calls it
    // again for the tiles.
    ApplyMapSettings();

    BuildControls();
    RefreshTexts();
}

// Texts have different lengths in each language, so the controls are laid out again afterwards.
// The page is told only if it exists, and the script does nothing on a page without a MapPage
// object.
void CMapDlg::RefreshTexts() {
    ApplyDialogTexts(this, kDialogId, context_.GetLanguage());
    ApplyDialogTexts(browser_.get(), kDialogId, context_.GetLanguage());
    export_track_->setText(EvidenceText(&context_.GetLanguage(), evidence_text::kExportTrack));
    LayOutControls();
    // The page's own controls read their texts from the page settings again.
    if (view_) view_->page()->runJavaScript("if (window.MapPage) MapPage.refreshTexts();");
}

void CMapDlg::SetEnlarged(bool enlarged) {
    // Goes through the button, so a real change runs the same handler as a click and emits
    // enlargeToggled; setting the state it already has emits nothing.
    enlarge_->setChecked(enlarged);
}

// The browser and its page are made at the first show: until then the panel
// costs nothing but its record ring and track, which take records as before.
void CMapDlg::CreatePage() {
    PrepareBrowserRendering();
    view_ = browser_->CreateView();
    QWebEnginePage* page = view_->page();
    // The pages are local files that draw tiles and load map services from the network.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page->scripts().insert(ChannelScript());
    // What the bridge found in the previous page is dropped whenever a load starts; OnPageReady
    // looks it up again. The handler uses bridge_, so bridge_ has to be set before the first load
    // below.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { bridge_->Forget(); });
    tiles_ = new MapTileSchemeHandler(this);
    tiles_->Install(page->profile());
    // Now that tiles_ exists this configures it, before any page can ask for a tile.
    ApplyMapSettings();

    // The page's way back into the program. Its saved state is kept in the temporary settings, and
    // PageSettings is worked out anew at each request, so a reloaded page gets the current
    // language and tile sources.
    host_ = new MapPageHost(
        {[this] { return context_.TempSettings().Get(setting::kGpsCookie); },
         [this](const QString& state) { context_.TempSettings().Set(setting::kGpsCookie, state); },
         [this](int16_t flag) { feeder_->OnPageOffset(flag); }, [this] { OnPageReady(); },
         [this](double lat, double lon) {
             // A click for which the feeder finds no time emits nothing.
             if (const auto time = feeder_->OnRouteClick(lat, lon)) emit routeClicked(*time);
         },
         [this] { LoadBuiltInPage(); }, [this] { return PageSettings(); }},
        this);
    channel_ = new QWebChannel(this);
    channel_->registerObject("host", host_);
    // The channel and its "host" object are in place before the first load, so a starting page
    // finds them.
    page->setWebChannel(channel_);
    bridge_ = new MapScriptBridge(page, this);
    view_->setHtml(kEmptyPage);
    browser_->Embed(this);
    LayOutControls();
    // Tied to this panel: if it is destroyed within the delay, the timer does not fire.
    QTimer::singleShot(kStartDelayMs, this, [this] { StartFeeding(); });
}

// Takes things down in order of use. Closing the panel during an export waits until the file has
// been written.
CMapDlg::~CMapDlg() {
    if (export_thread_) {
        // The finished handler uses this panel and would delete the thread, so it is cut off first
        // and the thread is deleted here instead.
        export_thread_->disconnect(this);
        export_thread_->wait();
        delete export_thread_;
    }
    // Start gave the feeder the bridge, which works on the page in browser_, so the feeder has to
    // stop before that page goes.
    feeder_->Stop();
    browser_.reset();  // before its container, a child of this panel
}

void CMapDlg::BuildControls() {
    // The controls become children of browser_, not of the panel, and are destroyed with it.
    QWidget* over = browser_.get();  // the controls lie over the page
    clear_line_ = new QPushButton(tr("Clear line"), over);
    SetControlId(clear_line_, 1059);
    connect(clear_line_, &QPushButton::clicked, this, [this] { feeder_->ClearLive(); });

    enlarge_ = new QToolButton(over);
    SetControlId(enlarge_, 1060);
    enlarge_->setCheckable(true);
    enlarge_->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    // Runs for clicks and for SetEnlarged alike; the icon shows what the next click will do.
    connect(enlarge_, &QToolButton::toggled, this, [this](bool on) {
        enlarged_ = on;
        enlarge_->setIcon(style()->standardIcon(on ? QStyle::SP_TitleBarNormalButton
                                                   : QStyle::SP_TitleBarMaxButton));
        emit enlargeToggled(on);
    });

    // A compass mark: the pages keep north up.
    north_ = new QLabel(QString::fromUtf8("N\xE2\x86\x91"), over);
    SetControlId(north_, 1061);
    north_->setAlignment(Qt::AlignCenter);
    north_->setStyleSheet("background: rgba(255,255,255,200); border: 1px solid #666;");

    // The ids are not consecutive, hence the table. Its order is the one in which ShowDiagnostics
    // fills the labels: satellites used, satellites visible, speed, course.
    const int ids[] = {1056, 1057, 1058, 1113};
    for (int i = 0; i < 4; ++i) {
        diagnostics_[i] = new QLabel(over);
        SetControlId(diagnostics_[i], ids[i]);
        diagnostics_[i]->setStyleSheet("background: white;");
        diagnostics_[i]->hide();
    }
    export_track_ =
        new QPushButton(EvidenceText(&context_.GetLanguage(), evidence_text::kExportTrack), over);
    export_track_->setObjectName("ExportTrack");
    connect(export_track_, &QPushButton::clicked, this, &CMapDlg::ExportTrack);
    LayOutControls();

    // The diagnostics key works in the panel and in the page's window alike.
    // The player's keys (Space and the others) are the main window's, in
    // every panel; a second Space here made the key ambiguous.
    for (QWidget* scope : {static_cast<QWidget*>(this), over}) {
        auto* diag = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), scope, nullptr, nullptr,
                                   Qt::WidgetWithChildrenShortcut);
        connect(diag, &QShortcut::activated, this, [this] {
            // The key only shows the labels; pressing it again does not hide them. They are
            // updated while hidden too, so they appear with the latest values.
            for (QLabel* field : diagnostics_) field->show();
        });
    }
}

void CMapDlg::StartFeeding() {
    // Clearing the live line makes sense only in route mode 0; ApplySettings keeps the button in
    // step when the mode changes.
    clear_line_->setVisible(feeder_->RouteMode() == 0);
    feeder_->Start(bridge_);
}

void CMapDlg::LoadConfiguredPage() {
    // The parts are joined without a separator, so ProgramFolder must end in '/'. An unknown map
    // type gives "images/Leaflet_MapDlg.html" below it.
    const QString path = context_.ProgramFolder() + kPagesFolder + PageOf(context_.MapType());
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "map page %s is missing; showing the built-in page\n",
                     path.toLocal8Bit().constData());
        LoadBuiltInPage();
        return;
    }
    view_->load(QUrl::fromLocalFile(path));
}

QWidget* CMapDlg::BrowserWindow() const {
    return browser_.get();
}

void CMapDlg::LoadBuiltInPage() {
    // Asked for before the first show: the page made then is the built-in one.
    if (!view_) {
        // Only remembered here; showEvent acts on it right after CreatePage.
        built_in_wanted_ = true;
        return;
    }
    // The built-in page asks for itself again when its service is unreachable; once is enough.
    if (built_in_shown_) return;
    // Set before the file is opened, so a failure is reported once and not tried again.
    built_in_shown_ = true;
    QFile file(kBuiltInPage);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "built-in map page %s: %s\n", kBuiltInPage,
                     file.errorString().toLocal8Bit().constData());
        return;
    }
    // The base address is the pages folder, so relative links in the built-in page resolve as they
    // do for the pages stored there.
    view_->setHtml(QString::fromUtf8(file.readAll()),
                   QUrl::fromLocalFile(context_.ProgramFolder() + kPagesFolder));
}

void CMapDlg::OnPageReady() {
    // The feeder hears that the script is ready only when the lookup calls back, not when the page
    // reports itself.
    bridge_->LookUp([this] { feeder_->OnScriptReady(); });
}

// The code page of car labels at once; the tile sources once the page exists.
bool CMapDlg::ApplyMapSettings() {
    // Returns true only if the page would now see different tiles or a different error, so an
    // unrelated settings change does not make it reload.
    const Settings& settings = context_.GetSettings();
    feeder_->SetCodePage(settings.Get(setting::kCarInfoCodePage));
    if (!tiles_) return false;
    MapTileSettings tiles;
    tiles.local_path = settings.Get(setting::kMapTileSource).trimmed();
    tiles.online_template = settings.Get(setting::kMapTileUrl).trimmed();
    tiles.cache_folder = context_.ProgramFolder() + kTileCacheFolder;
    // The clamp turns a negative setting into 0. The factor is 64 bits wide, so the product is
    // too: 2048 MB gives 2147483648, one more than a 32-bit int can hold.
    tiles.cache_bytes =
        std::clamp(settings.Get(setting::kMapTileCacheMB), 0, setting::kMaxMapTileCacheMB) *
        kBytesPerMB;
    // Taken before Configure, which changes what both calls return.
    const QJsonObject before = tiles_->PageTiles();
    const TileSourceError error_before = tiles_->LocalError();
    tiles_->Configure(tiles);
    return tiles_->PageTiles() != before || tiles_->LocalError() != error_before;
}

QJsonObject CMapDlg::PageSettings() const {
    const Language& language = context_.GetLanguage();
    // Uses tiles_ without a check: the page asks through host_, which CreatePage makes after
    // tiles_.
    return QJsonObject{
        {"tiles", tiles_->PageTiles()},
        {"texts", QJsonObject{{"fitRoute", MapText(language, maptext::kFitRoute)},
                              {"fitRouteTip", MapText(language, maptext::kFitRouteTip)}}},
        {"notice", TileSourceErrorText(language, tiles_->LocalError(), tiles_->LocalPath())}};
}

void CMapDlg::ApplySettings(int offset_setting, int route_mode) {
    // The feeder takes its settings at once, page or no page. The script call below needs no check
    // of view_, because ApplyMapSettings returns true only when tiles_ exists, and CreatePage
    // makes view_ before it.
    feeder_->ApplySettings(offset_setting, route_mode);
    // A page that is not ready yet reads the new sources when it starts.
    if (ApplyMapSettings())
        view_->page()->runJavaScript("if (window.MapPage) MapPage.reloadTiles();");
    clear_line_->setVisible(route_mode == 0);
    // Any nonzero mode wakes the track scan, provided that a waker has been set.
    if (route_mode && track_scan_waker_) track_scan_waker_();
}

void CMapDlg::ShowDiagnostics(const MapTrackFeeder::Diagnostics& d) {
    diagnostics_[0]->setText(QString::asprintf("%d", d.sat_used));
    diagnostics_[1]->setText(QString::asprintf("%d", d.sat_visible));
    diagnostics_[2]->setText(QString::asprintf("%f", d.speed));
    diagnostics_[3]->setText(QString::asprintf("%f", d.course));
    // The labels take their new widths first, since LayOutControls places each one by the widths
    // of those to its right.
    for (QLabel* field : diagnostics_) field->adjustSize();
    LayOutControls();
}

void CMapDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows keep the page and its state; only the feeder is told each time.
    if (!page_loaded_) {
        // Must come before the load: without a view LoadBuiltInPage would only note the wish
        // again, and LoadConfiguredPage would have nothing to load into.
        CreatePage();
        if (built_in_wanted_) {
            LoadBuiltInPage();
        } else {
            LoadConfiguredPage();
        }
        page_loaded_ = true;
    }
    feeder_->OnShown();
}

void CMapDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutControls();
}

void CMapDlg::LayOutControls() {
    // The controls are placed in the panel's coordinates, which fit because browser_ is put over
    // the panel's whole area.
    browser_->Place(rect());
    clear_line_->adjustSize();
    clear_line_->move(kControlMargin, height() - kClearLineBottom);
    // Top right, clear of the pages' own zoom controls at the top left.
    north_->setGeometry(width() - kNorthRight, 10, 40, 24);
    enlarge_->move(width() - kNorthRight - enlarge_->sizeHint().width() - 2 * kControlMargin, 10);
    export_track_->adjustSize();
    // Placed from enlarge_'s position, so enlarge_ has to be moved first.
    export_track_->move(enlarge_->x() - export_track_->width() - 2 * kControlMargin, 10);
    // Fills the bottom row from the right, last label first. In a panel 800 wide with labels of
    // 50, x starts at 798 and the labels land at 746, 694, 642 and 590.
    int x = width() - kControlMargin;
    for (int i = 3; i >= 0; --i) {
        x -= diagnostics_[i]->width() + kControlMargin;
        diagnostics_[i]->move(x, height() - diagnostics_[i]->height() - kControlMargin);
    }
    for (QWidget* w : {static_cast<QWidget*>(clear_line_), static_cast<QWidget*>(enlarge_),
                       static_cast<QWidget*>(north_), static_cast<QWidget*>(export_track_)})
        w->raise();
    // Raised at every layout, so a view added to the window after the controls does not cover
    // them.
    for (QLabel* field : diagnostics_) field->raise();
}

void CMapDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // These belong to the page, not to the panel.
            if (QWidget* target = view_ ? view_->focusProxy() : nullptr) {
                // The view's focus proxy is the widget that takes its input, so a fresh copy of
                // the key goes straight there after the view gets the focus.
                view_->setFocus();
                QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
                QCoreApplication::sendEvent(target, &copy);
            }
            // Returns without calling the base class, which would ignore the event and let it
            // travel on to the parent. Before the first show there is no view and the key is
            // dropped.
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

TrackDatum CMapDlg::ShownDatum() const {
    // Map type and correction together say which coordinates the map shows; the export passes them
    // on so that the file is written for the same datum.
    return {feeder_->MapType(), feeder_->Corrected() ? 1 : 0};
}

// The interactive way in: checks that there is a recording, asks for a file name and leaves the
// work to ExportTrackTo.
void CMapDlg::ExportTrack() {
    const Language* language = &context_.GetLanguage();
    // With no provider set the list is empty, which counts as having no recording.
    const std::vector<std::string> files =
        recording_files_ ? recording_files_() : std::vector<std::string>{};
    if (files.empty()) {
        emit notice(EvidenceText(language, evidence_text::kNoRecording), true, {});
        return;
    }
    if (ExportRunning()) return;
    const QFileInfo first(QString::fromStdString(files.front()));
    // completeBaseName drops only the last extension, so "trip.part1.mp4" suggests
    // "trip.part1.gpx".
    const QString start =
        context_.GetSettings().Get(setting::kSnapshotPath) + first.completeBaseName() + ".gpx";
    const auto chosen = context_.GetShell().SaveFileName(
        EvidenceText(language, evidence_text::kExportTrack), start, kTrackFilter);
    if (!chosen || chosen->isEmpty()) return;
    QString path = *chosen;
    // A name that gives no known track format gets one: "trip" becomes "trip.gpx".
    if (!TrackFormatForPath(QFile::encodeName(path).toStdString())) path += ".gpx";
    ExportTrackTo(path);
}

// True means that the export has started, not that the file is written; the outcome comes later
// through notice. False means no recording or an export still running.
bool CMapDlg::ExportTrackTo(const QString& path) {
    const std::vector<std::string> files =
        recording_files_ ? recording_files_() : std::vector<std::string>{};
    // Checked again here, because this can be called without ExportTrack and the recording may
    // have changed while the file dialog was open.
    if (files.empty() || ExportRunning()) return false;
    struct Outcome {
        bool ok = false;
        TrackFileResult result;
        std::string error;
    };
    // Shared by the thread, which fills it in, and the finished handler, which reads it once the
    // thread is done; the last of the two to go frees it.
    auto outcome = std::make_shared<Outcome>();
    // Datum, file list and code page are fixed here, before the thread starts, so changes made
    // while it runs do not affect this export.
    const TrackDatum datum = ShownDatum();
    const std::string out = QFile::encodeName(path).toStdString();
    const std::string code_page =
        context_.GetSettings().Get(setting::kCarInfoCodePage).toStdString();
    // Reading a long recording's records takes a while: the window stays free.
    export_thread_ = QThread::create([=] {
        // Works on captured copies and touches no member of the panel.
        outcome->ok = WriteTrackFile(files, {}, datum, out, StagedFile::Replace::kAllowed,
                                     &outcome->result, &outcome->error, code_page);
    });
    // With this panel as the context the handler runs in the panel's thread, so it may touch
    // widgets and members.
    connect(export_thread_, &QThread::finished, this, [this, outcome, path] {
        export_thread_->deleteLater();
        // Cleared before any notice is emitted, so a receiver of the notice can already start the
        // next export.
        export_thread_ = nullptr;
        if (export_track_) export_track_->setEnabled(true);
        const Language* language = &context_.GetLanguage();
        if (!outcome->ok) {
            emit notice(QString::fromStdString(outcome->error), true, {});
            return;
        }
        const QString folder = QFileInfo(path).absolutePath();
        // A recording without points is reported but is not an error. In the other text the path
        // is filled in last, so a percent sign in a file name is not taken for a placeholder.
        if (outcome->result.points == 0)
            emit notice(EvidenceText(language, evidence_text::kTrackEmpty).arg(path), false,
                        folder);
        else
            emit notice(EvidenceText(language, evidence_text::kTrackWritten)
                            .arg(outcome->result.points)
                            .arg(path),
                        false, folder);
    });
    if (export_track_) export_track_->setEnabled(false);
    emit notice(EvidenceText(&context_.GetLanguage(), evidence_text::kTrackWriting).arg(path), false,
                {});
    // Started last, so the button is already disabled and the notice that writing has begun comes
    // before the one with the outcome.
    export_thread_->start();
    return true;
}
