#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "map/TileSource.h"

// Tiles fetched from an online tile server, kept on disk so that the map has
// them when the server cannot be reached. Holds at most a set number of bytes
// and drops the tiles used longest ago first. Each tile is written to a
// temporary file and renamed, so a crash never leaves half a tile; temporary
// files of earlier runs are removed when the cache is first used. Every
// operation may be called from any thread.
class TileCache {
  public:
    // folder: the cache's own folder, created when the first tile is stored.
    TileCache(std::string folder, uint64_t max_bytes);

    struct Hit {
        std::string bytes;
        int64_t age_seconds = 0;  // since the tile was fetched
    };
    // server names the tile server (ServerId of its address), so that the
    // tiles of two servers never mix.
    std::optional<Hit> Get(const std::string& server, const TileKey& key);
    // Stores an image tile; false when it is no image, is larger than the
    // cache or cannot be written.
    bool Put(const std::string& server, const TileKey& key, std::string_view bytes);

    // A smaller bound drops tiles at once; 0 empties the cache and keeps nothing.
    void SetLimit(uint64_t max_bytes);
    uint64_t Bytes();
    const std::string& Folder() const { return folder_; }

    // A short file-name-safe name for a tile server address.
    static std::string ServerId(std::string_view url_template);

  private:
    struct Entry {
        uint64_t size = 0;
        std::list<std::string>::iterator use;  // position in uses_
    };
    std::string RelativePath(const std::string& server, const TileKey& key) const;
    void LoadIndexLocked();
    void TouchLocked(Entry& entry);
    void RemoveLocked(const std::string& relative);
    void EvictLocked();

    const std::string folder_;  // with a trailing '/'

    std::mutex mutex_;  // guards everything below and the files in the folder
    uint64_t max_bytes_;
    uint64_t bytes_ = 0;
    bool indexed_ = false;
    std::unordered_map<std::string, Entry> entries_;  // by path relative to folder_
    std::list<std::string> uses_;                     // most recently used first
    uint64_t next_temp_ = 0;
};
