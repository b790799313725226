#pragma once

#include <QString>

#include "map/TileSource.h"

class Language;

// Language keys of the map's own texts, each with its English text, used
// when the language file in use predates the key.
struct MapTextKey {
    const char* key;
    const char* english;
};

namespace maptext {
inline constexpr MapTextKey kFitRoute{"IDS_MAP_FITROUTE", "Fit route"};
inline constexpr MapTextKey kFitRouteTip{"IDS_MAP_FITROUTE_TIP", "Zoom to the whole route"};
// "%1" is the path of the tile source.
inline constexpr MapTextKey kTilesMissing{"IDS_MAP_TILES_MISSING", "Map tiles: %1 does not exist"};
inline constexpr MapTextKey kTilesUnreadable{"IDS_MAP_TILES_UNREADABLE",
                                             "Map tiles: %1 cannot be read"};
inline constexpr MapTextKey kTilesNotTiles{
    "IDS_MAP_TILES_NOTTILES",
    "Map tiles: %1 is neither an MBTiles file nor a folder of z/x/y tiles"};
inline constexpr MapTextKey kTilesVector{"IDS_MAP_TILES_VECTOR",
                                         "Map tiles: %1 holds vector tiles, which cannot be drawn"};
// "%1" is the code page's name.
inline constexpr MapTextKey kUnknownCodePage{"IDS_TIPS_UnknownCodePage", "Unknown code page: %1"};
}  // namespace maptext

// The key's text in the language in use, or its English text when missing.
QString MapText(const Language& language, const MapTextKey& key);

// What the user is told about a tile source that cannot be used; empty for kNone.
QString TileSourceErrorText(const Language& language, TileSourceError error, const QString& path);
