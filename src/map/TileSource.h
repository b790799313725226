#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One map tile in the usual web-map numbering: zoom level, column from the
// west, row from the north.
struct TileKey {
    int zoom = 0;
    uint32_t x = 0;
    uint32_t y = 0;
};

inline constexpr int kMaxTileZoom = 24;                   // deeper levels are refused
inline constexpr size_t kMaxTileBytes = 4 * 1024 * 1024;  // a larger tile is refused

// "z/x/y", optionally with ".png", ".jpg", ".jpeg" or ".webp": three decimal
// numbers of at most 8 digits, z at most kMaxTileZoom, x and y below 2^z.
// Anything else (signs, spaces, dots, more or fewer parts) gives nullopt.
std::optional<TileKey> ParseTilePath(std::string_view path);

// The MIME type of an image the page can draw (PNG, JPEG, WebP, GIF) from its
// first bytes; nullptr for anything else.
const char* TileImageType(std::string_view bytes);

// Why a tile source could not be opened.
enum class TileSourceError {
    kNone,
    kMissing,      // no such file or folder
    kUnreadable,   // exists but cannot be read
    kNotTiles,     // neither an MBTiles file nor a folder
    kVectorTiles,  // an MBTiles file of vector tiles, which the page cannot draw
};

// What the page shows about a source.
struct TileSourceInfo {
    int min_zoom = 0;
    int max_zoom = 19;
    std::string attribution;  // plain text
};

// Offline tiles. Read may be called from several threads at once.
class TileSource {
  public:
    virtual ~TileSource() = default;
    // The tile's image bytes; nullopt when the source has no such tile, or
    // holds something other than an image there.
    virtual std::optional<std::string> Read(const TileKey& key) = 0;
    virtual TileSourceInfo Info() const = 0;
};

struct OpenedTileSource {
    std::unique_ptr<TileSource> source;  // null on error
    TileSourceError error = TileSourceError::kNone;
    std::string detail;  // the cause in the library's words, for diagnostics
};

// A folder is a z/x/y tile folder; a file must be an MBTiles file of images.
OpenedTileSource OpenTileSource(const std::string& path);

// An online tile server's address with "{z}", "{x}" and "{y}" in it, such as
// "https://tile.openstreetmap.org/{z}/{x}/{y}.png". Only http and https
// addresses that hold all three are accepted.
bool IsTileUrlTemplate(std::string_view url_template);
// The address of one tile: the three numbers put in, nothing else changed.
std::string TileUrl(std::string_view url_template, const TileKey& key);
