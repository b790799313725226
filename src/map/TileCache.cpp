/*
 * Keeps map tiles as files in one folder, with an index of them in memory: entries_ gives each
 * path's size and its place in uses_, which orders the paths by last use. The index is built from
 * disk by the first operation that needs it; after that Get and Put keep the files, entries_,
 * uses_ and bytes_ in step. Methods ending in Locked expect the caller to hold mutex_. Put stores
 * a tile and then drops tiles from the back of uses_ until the total fits the limit, while Get
 * moves the tile it returns to the front.
 */
#include "map/TileCache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "map/TileFolderSource.h"

namespace fs = std::filesystem;

namespace {

constexpr char kTileSuffix[] = ".tile";
constexpr char kTempSuffix[] = ".part";
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::string_view(text).substr(text.size() - suffix.size()) == suffix;
}

bool WriteWhole(const std::string& path, std::string_view bytes) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // A write error may be reported as late as close, so its result counts too; a write that
    // stopped early leaves done below the size and also gives false.
    return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace

TileCache::TileCache(std::string folder, uint64_t max_bytes)
    : folder_(folder.empty() || folder.back() == '/' ? folder : folder + '/'),
      max_bytes_(max_bytes) {}

std::string TileCache::ServerId(std::string_view url_template) {
    // FNV-1a in 64 bits, wrapping on overflow. The result names the server's folder: with a
    // different hash, tiles already on disk would no longer be found but would still count towards
    // the limit.
    uint64_t hash = kFnvOffset;
    for (unsigned char c : url_template) hash = (hash ^ c) * kFnvPrime;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string TileCache::RelativePath(const std::string& server, const TileKey& key) const {
    return server + '/' + std::to_string(key.zoom) + '/' + std::to_string(key.x) + '/' +
           std::to_string(key.y) + kTileSuffix;
}

// Lists the tiles already on disk, oldest first in the use order, and removes
// temporary files a crash left behind.
void TileCache::LoadIndexLocked() {
    if (indexed_) return;
    // Set before the walk, so a folder that does not exist yet is not searched again; Put adds its
    // own entries from then on.
    indexed_ = true;
    struct Found {
        std::string relative;
        uint64_t size;
        fs::file_time_type time;
    };
    std::vector<Found> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder_, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::string path = it->path().string();
        if (EndsWith(path, kTempSuffix)) {
            fs::remove(it->path(), ec);
            ec.clear();
            continue;
        }
        if (!EndsWith(path, kTileSuffix)) continue;
        // Cutting off folder_ gives the same key that RelativePath builds, such as
        // "server/3/4/2.tile".
        found.push_back(
            {path.substr(folder_.size()), uint64_t(it->file_size(ec)), it->last_write_time(ec)});
        ec.clear();
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.time < b.time; });
    // The order of use is not kept on disk, so the write time stands in for it. Files written at
    // 10, 20 and 30 end up in uses_ as 30, 20, 10, and the one from 10 is dropped first.
    for (Found& f : found) {
        uses_.push_front(f.relative);
        entries_[f.relative] = {f.size, uses_.begin()};
        bytes_ += f.size;
    }
    EvictLocked();
}

void TileCache::TouchLocked(Entry& entry) {
    // splice moves the node itself, so entry.use stays valid.
    uses_.splice(uses_.begin(), uses_, entry.use);
}

void TileCache::RemoveLocked(const std::string& relative) {
    auto it = entries_.find(relative);
    if (it == entries_.end()) return;
    std::error_code ec;
    fs::remove(folder_ + relative, ec);
    bytes_ -= it->second.size;
    // EvictLocked passes uses_.back() by reference, so relative may be this very node and must not
    // be read after the erase.
    uses_.erase(it->second.use);
    entries_.erase(it);
}

void TileCache::EvictLocked() {
    while (bytes_ > max_bytes_ && !uses_.empty()) RemoveLocked(uses_.back());
}

std::optional<TileCache::Hit> TileCache::Get(const std::string& server, const TileKey& key) {
    std::lock_guard lock(mutex_);
    if (max_bytes_ == 0) return std::nullopt;
    LoadIndexLocked();
    const std::string relative = RelativePath(server, key);
    auto it = entries_.find(relative);
    if (it == entries_.end()) return std::nullopt;
    const std::string path = folder_ + relative;
    std::optional<std::string> bytes = ReadSmallRegularFile(path, kMaxTileBytes);
    struct stat st {};
    if (!bytes || !TileImageType(*bytes) || ::stat(path.c_str(), &st) != 0) {
        RemoveLocked(relative);  // gone or damaged behind the cache's back
        return std::nullopt;
    }
    TouchLocked(it->second);
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Reading does not change the modification time, so the age counts from when the tile was
    // written. A clock set back since then gives 0, not a negative age.
    return Hit{std::move(*bytes), std::max<int64_t>(0, now - int64_t(st.st_mtime))};
}

bool TileCache::Put(const std::string& server, const TileKey& key, std::string_view bytes) {
    if (!TileImageType(bytes) || bytes.size() > kMaxTileBytes) return false;
    std::lock_guard lock(mutex_);
    if (bytes.size() > max_bytes_) return false;
    LoadIndexLocked();
    const std::string relative = RelativePath(server, key);
    const std::string path = folder_ + relative;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Beside the target, so the rename stays within one file system. A name like "2.tile.0.part"
    // ends in the temporary suffix, so LoadIndexLocked removes it and never lists it as a tile.
    const std::string temp = path + '.' + std::to_string(next_temp_++) + kTempSuffix;
    if (ec || !WriteWhole(temp, bytes) || ::rename(temp.c_str(), path.c_str()) != 0) {
        fs::remove(temp, ec);
        return false;
    }
    auto it = entries_.find(relative);
    if (it != entries_.end()) {
        bytes_ -= it->second.size;
        it->second.size = bytes.size();
        TouchLocked(it->second);
    } else {
        uses_.push_front(relative);
        entries_[relative] = {bytes.size(), uses_.begin()};
    }
    bytes_ += bytes.size();
    // The new tile is at the front and no larger than the limit, so it survives. With a limit of
    // 100 and tiles of 40, 40 and a new 30, the total of 110 drops the oldest and leaves 70.
    EvictLocked();
    return true;
}

void TileCache::SetLimit(uint64_t max_bytes) {
    std::lock_guard lock(mutex_);
    max_bytes_ = max_bytes;
    LoadIndexLocked();
    EvictLocked();
}

uint64_t TileCache::Bytes() {
    std::lock_guard lock(mutex_);
    LoadIndexLocked();
    return bytes_;
}
