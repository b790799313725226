/*
 * Looks up the map's texts in the language in use, falling back to the English text stored beside
 * each key.
 */
#include "map/MapTexts.h"

#include "app/Language.h"

QString MapText(const Language& language, const MapTextKey& key) {
    const QString text = language.GetText(QString::fromLatin1(key.key));
    return text.isEmpty() || text == QLatin1String(kTextNotFound) ? QString::fromUtf8(key.english)
                                                                  : text;
}

QString TileSourceErrorText(const Language& language, TileSourceError error, const QString& path) {
    // The switch has no default, so a new error value needs its own case: key is dereferenced
    // after it.
    const MapTextKey* key = nullptr;
    switch (error) {
        case TileSourceError::kNone:
            return {};
        case TileSourceError::kMissing:
            key = &maptext::kTilesMissing;
            break;
        case TileSourceError::kUnreadable:
            key = &maptext::kTilesUnreadable;
            break;
        case TileSourceError::kNotTiles:
            key = &maptext::kTilesNotTiles;
            break;
        case TileSourceError::kVectorTiles:
            key = &maptext::kTilesVector;
            break;
    }
    // arg puts the path in place of "%1".
    return MapText(language, *key).arg(path);
}
