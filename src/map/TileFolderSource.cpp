/*
 * Serves map tiles from a folder tree and holds the bounded file read that the tile cache uses as
 * well. Open looks only at the names of the top-level folders to find the zoom range; tiles
 * themselves are first touched by Read, which tries one path per known extension and checks the
 * content. Read changes no member, so it needs no lock.
 */
#include "map/TileFolderSource.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kTileExtensions[] = {".png", ".jpg", ".jpeg", ".webp"};

}  // namespace

std::optional<std::string> ReadSmallRegularFile(const std::string& path, size_t max_bytes) {
    // O_NONBLOCK: opening a FIFO placed where a tile should be does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    // Checked on the open descriptor, so the type and size belong to the file that is then read.
    // An empty file passes and gives an empty string, not nullopt.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        size_t(st.st_size) <= max_bytes) {
        std::string bytes(size_t(st.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes.resize(got);  // a file that shrank while read gives what was there
        out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

OpenedTileSource TileFolderSource::Open(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {nullptr, TileSourceError::kUnreadable, ec.message()};
    TileSourceInfo info;
    // Starting values outside the valid range: max_zoom still at -1 after the loop means that no
    // zoom folder was found.
    int min_zoom = kMaxTileZoom + 1, max_zoom = -1;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // A zoom-level folder is a number; ParseTilePath checks the range.
        const auto key = ParseTilePath(name + "/0/0");
        // The name must be written as Read will write it: "07" parses as 7 but is skipped, since
        // Read would look in "7". Folders "3", "07" and "9" give the range 3 to 9, and levels
        // missing in between simply have no tiles.
        if (!key || std::to_string(key->zoom) != name || !it->is_directory(ec)) continue;
        const int zoom = key->zoom;
        min_zoom = std::min(min_zoom, zoom);
        max_zoom = std::max(max_zoom, zoom);
    }
    if (max_zoom < 0) return {nullptr, TileSourceError::kNotTiles, "no zoom-level folders"};
    info.min_zoom = min_zoom;
    info.max_zoom = max_zoom;
    std::string base = folder;
    if (base.empty() || base.back() != '/') base += '/';
    return {
        std::unique_ptr<TileSource>(new TileFolderSource(base, info)), TileSourceError::kNone, {}};
}

std::optional<std::string> TileFolderSource::Read(const TileKey& key) {
    const std::string stem = folder_ + std::to_string(key.zoom) + '/' + std::to_string(key.x) +
                             '/' + std::to_string(key.y);
    for (const char* ext : kTileExtensions) {
        std::optional<std::string> bytes = ReadSmallRegularFile(stem + ext, kMaxTileBytes);
        // The bytes decide, not the extension; a file that is no image lets the next extension
        // have its turn.
        if (bytes && TileImageType(*bytes)) return bytes;
    }
    return std::nullopt;
}
