/*
 * Builds the settings dialog in code, fills it from the stored settings and writes the choices
 * back on OK. Each control gets a numeric id, which the language texts and Control() use to find
 * it. Build creates the widgets and Load fills them, so they must run in that order. Most edits
 * stay in the widgets until accept() has checked and stored them. The drawing mode is stored on
 * the click itself, and a new map service is stored as soon as the restart question is answered
 * with OK.
 */
#include "app/widgets/CSetting.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/widgets/DialogTexts.h"
#include "engine/SnapshotEncoder.h"
#include "map/MapTexts.h"
#include "map/TileSource.h"
#include "platform/RecorderText.h"

namespace {

// Gives the widget back with its own type, so that creating it, giving it its id and keeping the
// pointer fit in one expression.
template <typename W>
W* WithId(W* widget, int id) {
    SetControlId(widget, id);
    return widget;
}

// "/data/pics" becomes "/data/pics/", and a path that ends in a slash is left alone. An empty path
// would turn into "/", which is why StorePath rejects an empty one first.
QString WithTrailingSeparator(const QString& path) {
    return path.endsWith('/') ? path : path + '/';
}

// Code pages offered for car labels; any other name the decoder knows may be typed.
const char* const kCodePages[] = {"GB18030",      "BIG5",         "Shift_JIS", "EUC-KR",
                                  "windows-1251", "windows-1252", "ISO-8859-1"};
constexpr char kTileFilter[] = "MBTiles (*.mbtiles);;*";

const MapTextKey kTileFileTitle{"IDS_TIPS_SelectTileFile",
                                "Please select an MBTiles file of map tiles"};
const MapTextKey kTileFolderTitle{"IDS_TIPS_SelectTileFolder",
                                  "Please select a folder of map tiles (zoom/x/y)"};

}  // namespace

// Load writes through the widget pointers that Build sets, so Build has to come first.
CSetting::CSetting(AppContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setWindowTitle("Setting");
    Build();
    Load();
}

// Searches the children at every depth and gives nullptr when no control has the id. Do not pass
// -1: that is what ControlId gives for a widget without an id, so it would match the first such
// child.
QWidget* CSetting::Control(int id) const {
    for (QWidget* child : findChildren<QWidget*>())
        if (::ControlId(child) == id) return child;
    return nullptr;
}

void CSetting::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildPaths());
    open_last_folder_ =
        WithId(new QCheckBox("Open the last folder at start", this), kOpenLastFolder);
    layout->addWidget(open_last_folder_);
    map_offset_ = WithId(new QCheckBox("Open map offset", this), kMapOffset);
    map_playback_ = WithId(new QCheckBox("Enabled map track playback", this), kMapPlayBack);
    layout->addWidget(map_offset_);
    layout->addWidget(map_playback_);
    layout->addWidget(BuildMapTiles());
    layout->addWidget(BuildMirrors());
    layout->addWidget(BuildModes());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    SetControlId(ok, kOk);
    SetControlId(cancel, kCancel);
    // Enter presses OK.
    ok->setDefault(true);
    // This reaches the accept() below, which may return without closing the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetting::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSetting::reject);
    layout->addWidget(buttons);
}

QWidget* CSetting::BuildPaths() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // field points at the member pointer itself, so the loop can fill snapshot_path_ and
    // record_path_ from one table.
    struct Row {
        QLineEdit** field;
        int label, edit, browse;
        const char *text, *title_key;
        bool shown;
    };
    // The record folder is kept in the settings but not offered.
    const Row rows[] = {
        {&snapshot_path_, kSnapshotLabel, kSnapshotEdit, kSnapshotBrowse, "Snapshot path",
         "IDS_TIPS_SeleteDirectory_pic", true},
        {&record_path_, kRecordLabel, kRecordEdit, kRecordBrowse, "Record path",
         "IDS_TIPS_SeleteDirectory_rec", false},
    };
    int r = 0;
    for (const Row& row : rows) {
        auto* label = WithId(new QLabel(row.text, box), row.label);
        auto* field = WithId(new QLineEdit(box), row.edit);
        auto* browse = WithId(new QPushButton("...", box), row.browse);
        field->setMinimumWidth(320);
        label->setBuddy(field);
        const char* title_key = row.title_key;
        // The lambda copies field and title_key because the row table is gone by the time of a
        // click. The key is a string literal, so its pointer stays good.
        connect(browse, &QPushButton::clicked, this, [=, this] { Browse(field, title_key); });
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1);
        grid->addWidget(browse, r, 2);
        // Hidden widgets still exist and keep their text, so Load and accept() handle the record
        // path like the visible one.
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(field),
                           static_cast<QWidget*>(browse)})
            w->setVisible(row.shown);
        *row.field = field;
        // After the two path rows r is 2, the row where the snapshot format goes.
        ++r;
    }
    auto* format_label = WithId(new QLabel("Snapshot format", box), kSnapshotFormatLabel);
    snapshot_format_ = WithId(new QComboBox(box), kSnapshotFormat);
    // The item index is what accept() stores and what Load gets from SnapshotFormatOf, so changing
    // the order here would change the meaning of stored values.
    for (const char* name : {"BMP", "PNG", "JPEG"}) snapshot_format_->addItem(name);
    format_label->setBuddy(snapshot_format_);
    grid->addWidget(format_label, r, 0);
    grid->addWidget(snapshot_format_, r, 1, Qt::AlignLeft);
    return box;
}

QWidget* CSetting::BuildMirrors() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // Two channels share a row. Row 1, column 0 gives channel 2, which is shown as "Channel3" and
    // takes the id kMirrorBoxes[2], 1119; the label of that row takes kMirrorLabels[1], 1115.
    for (int row = 0; row < kMirrorChannels / 2; ++row) {
        grid->addWidget(WithId(new QLabel("Mirror", box), kMirrorLabels[size_t(row)]), row, 0);
        for (int col = 0; col < 2; ++col) {
            int channel = row * 2 + col;
            auto* check = new QCheckBox(QString("Channel%1").arg(channel + 1), box);
            mirrors_[size_t(channel)] = WithId(check, kMirrorBoxes[size_t(channel)]);
            grid->addWidget(check, row, col + 1);
        }
    }
    return box;
}

QWidget* CSetting::BuildMapTiles() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* source_label = WithId(new QLabel("Offline map tiles", box), kTileSourceLabel);
    tile_source_ = WithId(new QLineEdit(box), kTileSourceEdit);
    tile_source_->setMinimumWidth(320);
    source_label->setBuddy(tile_source_);
    auto* file = WithId(new QPushButton("File...", box), kTileSourceFile);
    auto* folder = WithId(new QPushButton("Folder...", box), kTileSourceFolder);
    connect(file, &QPushButton::clicked, this, [this] { BrowseTileSource(false); });
    connect(folder, &QPushButton::clicked, this, [this] { BrowseTileSource(true); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(file);
    buttons->addWidget(folder);
    grid->addWidget(source_label, 0, 0);
    grid->addWidget(tile_source_, 0, 1);
    grid->addLayout(buttons, 0, 2);

    auto* cache_label = WithId(new QLabel("Tile cache (MB)", box), kTileCacheLabel);
    tile_cache_ = WithId(new QSpinBox(box), kTileCacheSize);
    // A spin box clamps what it is given, so a stored size outside this range is shown, and on OK
    // stored, as the nearest limit.
    tile_cache_->setRange(0, setting::kMaxMapTileCacheMB);
    cache_label->setBuddy(tile_cache_);
    grid->addWidget(cache_label, 1, 0);
    grid->addWidget(tile_cache_, 1, 1, Qt::AlignLeft);

    auto* code_page_label = WithId(new QLabel("Car label code page", box), kCodePageLabel);
    code_page_ = WithId(new QComboBox(box), kCodePage);
    // As names may be typed, the other methods read and set the text of the box and not its index.
    code_page_->setEditable(true);
    for (const char* name : kCodePages) code_page_->addItem(QString::fromLatin1(name));
    code_page_label->setBuddy(code_page_);
    grid->addWidget(code_page_label, 2, 0);
    grid->addWidget(code_page_, 2, 1, Qt::AlignLeft);
    return box;
}

// Puts the chosen file or folder into the field and nothing more; whether it can be opened as
// tiles is tested by MapTilesAcceptable on OK. A cancelled or overlong choice leaves the field as
// it was.
void CSetting::BrowseTileSource(bool folder) {
    const Language& language = context_.GetLanguage();
    const QString start = tile_source_->text();
    const auto chosen =
        folder ? context_.GetShell().BrowseFolder(MapText(language, kTileFolderTitle), start)
               : context_.GetShell().OpenFileName(MapText(language, kTileFileTitle), start,
                                                  kTileFilter);
    if (!chosen) return;
    if (chosen->size() > kMaxUserPathLength) {
        context_.GetShell().MessageBox(kBrowsedPathTooLong);
        return;
    }
    tile_source_->setText(*chosen);
}

// Opens the tile source only to learn its error; the opened source is dropped at the end of that
// statement. An empty path passes without a test, but the code page is checked in either case. The
// first problem found is shown and ends the check.
bool CSetting::MapTilesAcceptable() const {
    const Language& language = context_.GetLanguage();
    const QString path = tile_source_->text().trimmed();
    if (!path.isEmpty()) {
        const TileSourceError error = OpenTileSource(QFile::encodeName(path).toStdString()).error;
        if (error != TileSourceError::kNone) {
            context_.GetShell().MessageBox(TileSourceErrorText(language, error, path), {},
                                           MessageButtons::kOk, MessageIcon::kWarning);
            return false;
        }
    }
    const QString code_page = code_page_->currentText().trimmed();
    if (!IsKnownCodePage(code_page)) {
        context_.GetShell().MessageBox(MapText(language, maptext::kUnknownCodePage).arg(code_page),
                                       {}, MessageButtons::kOk, MessageIcon::kWarning);
        return false;
    }
    return true;
}

QWidget* CSetting::BuildModes() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);

    // Radio buttons with the same parent exclude each other, so the two drawing buttons need no
    // button group of their own. The separate group boxes keep them apart from the map buttons.
    auto* drawing = new QGroupBox("Video drawing", box);
    auto* drawing_layout = new QVBoxLayout(drawing);
    // The two drawing paths by what they do here: pictures converted and
    // scaled as YUV, or converted to RGB first (ShowMode 0 and 1).
    direct_draw_ = WithId(new QRadioButton("YUV path (fast)", drawing), kDirectDraw);
    gdi_ = WithId(new QRadioButton("RGB path", drawing), kGdi);
    drawing_layout->addWidget(direct_draw_);
    drawing_layout->addWidget(gdi_);
    // The drawing mode is stored as soon as it is chosen.
    connect(direct_draw_, &QRadioButton::clicked, this,
            [this] { context_.GetSettings().Set(setting::kShowMode, kShowDirectDraw); });
    // The clicked signal comes from the user and not from setChecked, so Load stores nothing
    // through these handlers. Cancel does not take the stored mode back, but the running program
    // is told of it only in accept().
    connect(gdi_, &QRadioButton::clicked, this,
            [this] { context_.GetSettings().Set(setting::kShowMode, kShowGdi); });

    auto* map = new QGroupBox("Map", box);
    auto* map_layout = new QVBoxLayout(map);
    maps_ = new QButtonGroup(this);
    // Each entry pairs a map type with its control id and text. The map type becomes the id in the
    // button group, so maps_->id(button) can be stored directly.
    const std::pair<int, std::pair<int, const char*>> buttons[] = {
        {kMapGoogle, {kGoogleMap, "Google Map"}},
        {kMapBaidu, {kBaiduMap, "Baidu Map"}},
        {kMapOsm, {kOsMap, "OSMap"}},
        {kMapBing, {kBingMap, "Bing Map"}},
    };
    for (const auto& [type, control] : buttons) {
        auto* radio = WithId(new QRadioButton(control.second, map), control.first);
        maps_->addButton(radio, type);
        map_layout->addWidget(radio);
    }
    // The Baidu page is not offered.
    maps_->button(kMapBaidu)->hide();
    // The button stays in the group, so with kMapBaidu stored SelectMap checks it and no visible
    // button appears checked.
    maps_->button(kMapBaidu)->setEnabled(false);
    connect(maps_, &QButtonGroup::buttonClicked, this, &CSetting::ChooseMap);

    row->addWidget(drawing);
    row->addWidget(map);
    return box;
}

// Fills each control from the settings. Flags are on for any value but 0, and a drawing mode other
// than kShowDirectDraw selects the RGB button.
void CSetting::Load() {
    const Settings& settings = context_.GetSettings();
    snapshot_path_->setText(settings.Get(setting::kSnapshotPath));
    record_path_->setText(settings.Get(setting::kRecPath));
    snapshot_format_->setCurrentIndex(
        int(SnapshotFormatOf(settings.Get(setting::kSnapshotFormat))));
    open_last_folder_->setChecked(settings.Get(setting::kOpenLastFolder) != 0);
    map_offset_->setChecked(settings.Get(setting::kMapOffset) != 0);
    map_playback_->setChecked(settings.Get(setting::kMapPlayBack) != 0);
    tile_source_->setText(settings.Get(setting::kMapTileSource));
    tile_cache_->setValue(settings.Get(setting::kMapTileCacheMB));
    code_page_->setCurrentText(settings.Get(setting::kCarInfoCodePage));
    for (int i = 0; i < kMirrorChannels; ++i) {
        int value = settings.Get(setting::kMirrorCh[i]);
        // The stored flags also go to the context here, so opening the dialog puts them in force
        // before OK is pressed.
        context_.SetMirror(i, value);
        mirrors_[size_t(i)]->setChecked(value != 0);
    }
    (settings.Get(setting::kShowMode) == kShowDirectDraw ? direct_draw_ : gdi_)->setChecked(true);
    SelectMap(settings.Get(setting::kMapType));
    // Controls for which the language has no text keep the English one from Build. The two group
    // boxes have no id and so keep theirs as well.
    ApplyDialogTexts(this, kDialogId, context_.GetLanguage());
}

void CSetting::SelectMap(int type) {
    // Any value outside the table selects no button.
    maps_->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted
    // around this loop. Without that, a type not in the table would leave the old button checked.
    for (QAbstractButton* button : maps_->buttons()) button->setChecked(maps_->id(button) == type);
    maps_->setExclusive(true);
}

// Serves both path rows. A cancelled choice changes nothing, and a path above the limit is refused
// here already, though accept() checks again because the field can also be typed into.
void CSetting::Browse(QLineEdit* field, const char* title_key) {
    QString title = context_.GetLanguage().GetText(title_key);
    auto chosen = context_.GetShell().BrowseFolder(title, field->text());
    if (!chosen) return;
    if (chosen->size() > kMaxUserPathLength) {
        context_.GetShell().MessageBox(kBrowsedPathTooLong);
        return;
    }
    field->setText(*chosen);
}

// When this runs the group has already checked the clicked button. Refusing the restart therefore
// has to select the stored map type again.
void CSetting::ChooseMap(QAbstractButton* button) {
    int type = maps_->id(button);
    MessageAnswer answer = context_.GetShell().MessageBox(
        kRestartQuestion, kRestartCaption, MessageButtons::kOkCancel, MessageIcon::kQuestion);
    if (answer != MessageAnswer::kOk) {
        SelectMap(context_.GetSettings().Get(setting::kMapType));
        return;
    }
    // The type is stored before the restart is asked for, so the next start can read it.
    context_.GetSettings().Set(setting::kMapType, type);
    context_.RequestRestart();
    // Closing as rejected goes past accept(), so other edits still waiting in the dialog are not
    // stored. The signal follows once the dialog has finished.
    done(QDialog::Rejected);
    emit CloseRequested();
}

// Stores "/data/pics" as "/data/pics/". A false result covers both a folder that was passed over
// and whatever Set reports; accept() goes on with the other settings in either case.
bool CSetting::StorePath(QLineEdit* field, const StringSetting& setting) const {
    QString path = field->text();
    // Only a folder that exists is stored; anything else keeps the old value.
    if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
    return context_.GetSettings().Set(setting, WithTrailingSeparator(path));
}

// All checks come before the first Set, so a refused OK stores nothing and leaves the dialog open
// for correction.
void CSetting::accept() {
    if (snapshot_path_->text().size() > kMaxUserPathLength) {
        context_.GetShell().MessageBox(kSnapshotPathTooLong);
        return;
    }
    if (record_path_->text().size() > kMaxUserPathLength) {
        context_.GetShell().MessageBox(kRecordPathTooLong);
        return;
    }
    if (!MapTilesAcceptable()) return;
    const Settings& settings = context_.GetSettings();
    StorePath(snapshot_path_, setting::kSnapshotPath);
    StorePath(record_path_, setting::kRecPath);
    settings.Set(setting::kSnapshotFormat, snapshot_format_->currentIndex());

    settings.Set(setting::kOpenLastFolder, open_last_folder_->isChecked() ? 1 : 0);
    int offset = map_offset_->isChecked() ? 1 : 0;
    int playback = map_playback_->isChecked() ? 1 : 0;
    settings.Set(setting::kMapOffset, offset);
    settings.Set(setting::kMapPlayBack, playback);
    settings.Set(setting::kMapTileSource, tile_source_->text().trimmed());
    settings.Set(setting::kMapTileCacheMB, tile_cache_->value());
    settings.Set(setting::kCarInfoCodePage, code_page_->currentText().trimmed());
    // Sent after the offset, playback, tile and code page values are stored, so a receiver that
    // reads the settings again finds the new ones. The mirror flags and the drawing mode are not
    // stored yet at this point.
    emit MapSettingsChanged(offset, playback);

    for (int i = 0; i < kMirrorChannels; ++i) {
        int value = mirrors_[size_t(i)]->isChecked() ? 1 : 0;
        context_.SetMirror(i, value);
        // Writes 0 or 1, so another non-zero value found by Load becomes 1.
        settings.Set(setting::kMirrorCh[i], value);
    }

    int mode = direct_draw_->isChecked() ? kShowDirectDraw : kShowGdi;
    settings.Set(setting::kShowMode, mode);
    // Storing the mode does not change the running program; this call passes it on.
    context_.SetShowMode(mode);
    QDialog::accept();
}
