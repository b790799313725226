#pragma once

#include <string>

#include <QString>

#include "platform/Profile.h"

// Sections of "setting.ini" and "temp.ini".
inline constexpr char kSectionLumenfield[] = "Lumenfield";  // every user setting
inline constexpr char kSectionSetting[] = "Setting";        // the language name
inline constexpr char kSectionScreenConfig[] = "ScreenConfig";
inline constexpr char kSectionWaveConfig[] = "WaveConfig";  // sensor panel
inline constexpr char kSectionGps[] = "GPS";                // "temp.ini" only

// One integer setting: where it lives and what a missing key reads as.
struct IntSetting {
    const char* section;
    const char* key;
    int default_value;
};

// One string setting. `size` is the reader's buffer in characters including
// the terminator, so values are cut to size - 1 characters. A default that
// starts with "~/" names a folder under the user's home.
struct StringSetting {
    const char* section;
    const char* key;
    const char* default_value;
    int size;
};

inline constexpr int kDefaultStringSize = 1024;
// Folder and file paths chosen by the user are at most this many characters.
inline constexpr int kMaxUserPathLength = 240;
inline constexpr int kMirrorChannels = 8;  // channels 1 to 8 can be mirrored

enum MapTypeValue { kMapGoogle = 0, kMapBaidu = 1, kMapOsm = 2, kMapBing = 3 };
enum ShowModeValue { kShowDirectDraw = 0, kShowGdi = 1 };

// The key table of "setting.ini" and "temp.ini".
namespace setting {
inline constexpr StringSetting kLanguage{kSectionSetting, "Language", "English", 1000};
inline constexpr IntSetting kMapType{kSectionLumenfield, "MapType", kMapOsm};
inline constexpr IntSetting kMapOffset{kSectionLumenfield, "MapOffset", 0};
inline constexpr IntSetting kMapPlayBack{kSectionLumenfield, "MapPlayBack", 0};
inline constexpr IntSetting kMirrorCh[kMirrorChannels] = {
    {kSectionLumenfield, "MirrorCh1", 0}, {kSectionLumenfield, "MirrorCh2", 0},
    {kSectionLumenfield, "MirrorCh3", 0}, {kSectionLumenfield, "MirrorCh4", 0},
    {kSectionLumenfield, "MirrorCh5", 0}, {kSectionLumenfield, "MirrorCh6", 0},
    {kSectionLumenfield, "MirrorCh7", 0}, {kSectionLumenfield, "MirrorCh8", 0}};
inline constexpr IntSetting kShowMode{kSectionLumenfield, "ShowMode", kShowDirectDraw};
// 1: pictures keep their aspect ratio inside the video windows; 0: stretched over them.
inline constexpr IntSetting kKeepAspectRatio{kSectionLumenfield, "KeepAspectRatio", 1};
inline constexpr StringSetting kSnapshotPath{kSectionLumenfield, "SnapshotPath", "~/OrvexSnap/",
                                             kDefaultStringSize};
// The snapshots' file format: 0 BMP (the default), 1 PNG, 2 JPEG.
inline constexpr IntSetting kSnapshotFormat{kSectionLumenfield, "SnapshotFormat", 0};
inline constexpr StringSetting kRecPath{kSectionLumenfield, "RecPath", "", kDefaultStringSize};
inline constexpr StringSetting kFolderName{kSectionLumenfield, "FolderName", "",
                                           kDefaultStringSize};
inline constexpr IntSetting kAudioChannel{kSectionLumenfield, "AudioChannel", 0};
inline constexpr StringSetting kSaveName{kSectionLumenfield, "SaveName", "", kDefaultStringSize};
inline constexpr IntSetting kScreenNum{kSectionScreenConfig, "ScreenNum", 8};
// 1, the default: the folder of the last run is opened again at start when
// no path is given; 0: the window starts empty.
inline constexpr IntSetting kOpenLastFolder{kSectionLumenfield, "OpenLastFolder", 1};
// The video window selected when the program last closed (0 to 11).
inline constexpr IntSetting kSelectedWindow{kSectionScreenConfig, "SelectedWindow", 0};
// The main window's place and size when the program last closed (Qt's
// saved geometry, base64); empty: the starting size.
inline constexpr StringSetting kWindowGeometry{kSectionScreenConfig, "WindowGeometry", "",
                                               kDefaultStringSize};
// 1: folder scans walk into other file systems mounted below the folder
// (other disks); 0, the default: they stay on the folder's own.
inline constexpr IntSetting kScanOtherFileSystems{kSectionLumenfield, "ScanOtherFileSystems", 0};
inline constexpr IntSetting kWaveSpeed{kSectionWaveConfig, "Speed", 0};
inline constexpr IntSetting kWaveTemperature{kSectionWaveConfig, "Temperature", 0};
inline constexpr IntSetting kWaveSaveParam{kSectionWaveConfig, "SaveParam", 0};
// Offline map tiles: an MBTiles file or a folder of z/x/y tiles; empty: none.
inline constexpr StringSetting kMapTileSource{kSectionLumenfield, "MapTileSource", "",
                                              kDefaultStringSize};
// The online tile server the map page's tiles are fetched from when the
// network answers; empty: no online tiles.
inline constexpr StringSetting kMapTileUrl{kSectionLumenfield, "MapTileUrl",
                                           "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
                                           kDefaultStringSize};
// Upper bound of the cache of fetched online tiles, in MB; 0: no cache.
inline constexpr IntSetting kMapTileCacheMB{kSectionLumenfield, "MapTileCacheMB", 256};
inline constexpr int kMaxMapTileCacheMB = 100000;
// Code page of recorder texts that are not UTF-8 (car labels, car numbers).
inline constexpr StringSetting kCarInfoCodePage{kSectionLumenfield, "CarInfoCodePage", "GB18030",
                                                64};
// "temp.ini": kept for the map page between runs.
inline constexpr StringSetting kGpsCookie{kSectionGps, "cookie", "", kDefaultStringSize};
}  // namespace setting

// The accessors of one settings file. Every call reads or writes the file at
// once; a missing or unreadable file reads as the defaults.
class Settings {
  public:
    explicit Settings(QString path) : profile_(std::move(path)) {}

    const QString& Path() const { return profile_.Path(); }

    // The value, or the default when the key is missing, cut to size - 1
    // characters.
    QString GetString(const QString& section, const QString& key, const QString& default_value,
                      int size = kDefaultStringSize) const;
    bool SetString(const QString& section, const QString& key, const QString& value) const;
    // The value's leading decimal digits (after an optional sign); the
    // default when the key is missing or empty, 0 when no digits lead.
    int GetInt(const QString& section, const QString& key, int default_value) const;
    bool SetInt(const QString& section, const QString& key, int value) const;
    // The value as an 8-bit path string for the file system, cut to size - 1
    // bytes without splitting a character.
    std::string GetStringAnsi(const QString& section, const QString& key,
                              const QString& default_value, int size = kDefaultStringSize) const;

    // The same through the key table.
    int Get(const IntSetting& s) const { return GetInt(s.section, s.key, s.default_value); }
    bool Set(const IntSetting& s, int value) const { return SetInt(s.section, s.key, value); }
    QString Get(const StringSetting& s) const;
    bool Set(const StringSetting& s, const QString& value) const {
        return SetString(s.section, s.key, value);
    }
    std::string GetAnsi(const StringSetting& s) const;

    // The default of a string setting with "~/" resolved to the home folder.
    static QString DefaultOf(const StringSetting& s);

  private:
    Profile profile_;
};

// Leading decimal digits of a stored integer, as GetInt reads them.
int ParseLeadingInt(const QString& text);
