#pragma once

#include <array>

#include <QDialog>

#include "app/Settings.h"

class AppContext;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QComboBox;
class QRadioButton;
class QSpinBox;

// The settings dialog (dialog 216): snapshot and record folders, map offset
// and track playback, the offline map tiles and their cache, the code page of
// car labels, the mirror flags of channels 1 to 8, the drawing mode and the
// map service.
class CSetting : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 216;
    enum ControlIds {
        kOk = 1,
        kCancel = 2,
        kMapOffset = 1039,
        kMapPlayBack = 1040,
        kSnapshotLabel = 1049,
        kSnapshotEdit = 1050,
        kRecordLabel = 1051,
        kRecordEdit = 1052,
        kSnapshotBrowse = 1053,
        kRecordBrowse = 1054,
        kDirectDraw = 1055,
        kGdi = 1056,
        kGoogleMap = 1057,
        kBaiduMap = 1058,
        kOsMap = 1059,
        kBingMap = 1060,
        kTileSourceLabel = 1130,
        kTileSourceEdit = 1131,
        kTileSourceFile = 1132,
        kTileSourceFolder = 1133,
        kTileCacheLabel = 1134,
        kTileCacheSize = 1135,
        kCodePageLabel = 1136,
        kCodePage = 1137,
        kSnapshotFormatLabel = 1145,
        kSnapshotFormat = 1146,
        kOpenLastFolder = 1147,
    };
    // Check boxes of channels 1 to 8 and the "Mirror" labels of their rows.
    static constexpr std::array<int, kMirrorChannels> kMirrorBoxes = {1118, 1043, 1119, 1044,
                                                                      1124, 1125, 1126, 1127};
    static constexpr std::array<int, kMirrorChannels / 2> kMirrorLabels = {1114, 1115, 1116, 1117};

    explicit CSetting(AppContext& context, QWidget* parent = nullptr);

    // The control with the id, for the window's owner and tests.
    QWidget* Control(int id) const;

    void accept() override;

  signals:
    // OK stored "MapOffset" and "MapPlayBack": the map panel takes them.
    void MapSettingsChanged(int map_offset, int map_play_back);
    // Another map service was chosen and a restart asked for: the program
    // ends as its close button ends it, and starts again.
    void CloseRequested();

  private:
    void Build();
    QWidget* BuildPaths();
    QWidget* BuildMirrors();
    QWidget* BuildMapTiles();
    void BrowseTileSource(bool folder);
    // Refuses (with a message) a tile source or code page that cannot be used.
    bool MapTilesAcceptable() const;
    QWidget* BuildModes();
    void Load();
    void Browse(QLineEdit* field, const char* title_key);
    void ChooseMap(QAbstractButton* button);
    void SelectMap(int type);
    bool StorePath(QLineEdit* field, const StringSetting& setting) const;

    AppContext& context_;
    QLineEdit* snapshot_path_ = nullptr;
    QLineEdit* record_path_ = nullptr;
    QCheckBox* map_offset_ = nullptr;
    QCheckBox* open_last_folder_ = nullptr;
    QCheckBox* map_playback_ = nullptr;
    QLineEdit* tile_source_ = nullptr;
    QSpinBox* tile_cache_ = nullptr;
    QComboBox* code_page_ = nullptr;
    QComboBox* snapshot_format_ = nullptr;  // items in "SnapshotFormat" order
    std::array<QCheckBox*, kMirrorChannels> mirrors_{};
    QRadioButton* direct_draw_ = nullptr;
    QRadioButton* gdi_ = nullptr;
    QButtonGroup* maps_ = nullptr;  // button ids are MapType values
};

// Messages of the dialog.
inline constexpr char kSnapshotPathTooLong[] = "Snapshot path too long!";
inline constexpr char kRecordPathTooLong[] = "Record path too long!";
inline constexpr char kBrowsedPathTooLong[] = "The Record file path too long to read!";
inline constexpr char kRestartQuestion[] = "Restart Varrow to take it effect now?";
inline constexpr char kRestartCaption[] = "ReStart";
