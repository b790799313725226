/*
 * Holds what the tile sources share: turning a path into a checked tile key, recognising images by
 * their first bytes, choosing the source class for a path and filling in server addresses. The
 * functions keep no state, so they can be called from any thread.
 */
#include "map/TileSource.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "map/MbTilesSource.h"
#include "map/TileFolderSource.h"

namespace {

constexpr size_t kMaxNumberDigits = 8;

std::optional<uint32_t> ParseNumber(std::string_view text) {
    if (text.empty() || text.size() > kMaxNumberDigits) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // At most 8 digits means at most 99999999, which fits 32 bits, so the conversion cannot
    // overflow and its result needs no check.
    uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool StartsWith(std::string_view bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && bytes.substr(0, magic.size()) == magic;
}

}  // namespace

std::optional<TileKey> ParseTilePath(std::string_view path) {
    for (std::string_view ext : {".png", ".jpg", ".jpeg", ".webp"}) {
        if (path.size() > ext.size() && path.substr(path.size() - ext.size()) == ext) {
            path.remove_suffix(ext.size());
            break;
        }
    }
    std::optional<uint32_t> parts[3];
    for (int i = 0; i < 3; ++i) {
        const size_t slash = i < 2 ? path.find('/') : path.size();
        if (slash == std::string_view::npos) return std::nullopt;
        // The last part takes all that is left, so in "1/0/0/5" it is "0/5", which is no number,
        // and the path is refused.
        parts[i] = ParseNumber(path.substr(0, slash));
        if (!parts[i]) return std::nullopt;
        path.remove_prefix(i < 2 ? slash + 1 : slash);
    }
    // Must come before the shift, which is undefined for 64 or more. At zoom 2 the side is 4, so
    // columns and rows run from 0 to 3 and "2/4/0" is refused.
    if (*parts[0] > uint32_t(kMaxTileZoom)) return std::nullopt;
    const uint64_t side = uint64_t(1) << *parts[0];
    if (*parts[1] >= side || *parts[2] >= side) return std::nullopt;
    return TileKey{int(*parts[0]), *parts[1], *parts[2]};
}

const char* TileImageType(std::string_view bytes) {
    if (StartsWith(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
    if (StartsWith(bytes, "\xff\xd8\xff")) return "image/jpeg";
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return "image/gif";
    // RIFF also wraps sound and video, so the format name at offset 8 decides. The length test
    // comes first because substr throws when the offset lies past the end.
    if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
        return "image/webp";
    return nullptr;
}

OpenedTileSource OpenTileSource(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Follows symbolic links, so a link to a folder or file opens as its target.
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return {nullptr, TileSourceError::kMissing, ec.message()};
    if (fs::is_directory(status)) return TileFolderSource::Open(path);
    if (!fs::is_regular_file(status)) return {nullptr, TileSourceError::kNotTiles, "not a file"};
    return MbTilesSource::Open(path);
}

bool IsTileUrlTemplate(std::string_view t) {
    const bool web = t.substr(0, 7) == "http://" || t.substr(0, 8) == "https://";
    return web && t.find("{z}") != t.npos && t.find("{x}") != t.npos && t.find("{y}") != t.npos;
}

std::string TileUrl(std::string_view url_template, const TileKey& key) {
    std::string out;
    for (size_t i = 0; i < url_template.size();) {
        const std::string_view rest = url_template.substr(i);
        // One pass over the template: inserted numbers are not scanned again, a repeated
        // placeholder is filled in each time, and other text such as "{s}" is copied as it stands.
        if (rest.substr(0, 3) == "{z}") {
            out += std::to_string(key.zoom);
        } else if (rest.substr(0, 3) == "{x}") {
            out += std::to_string(key.x);
        } else if (rest.substr(0, 3) == "{y}") {
            out += std::to_string(key.y);
        } else {
            out += url_template[i++];
            continue;
        }
        i += 3;
    }
    return out;
}
