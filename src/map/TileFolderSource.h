#pragma once

#include <string>

#include "map/TileSource.h"

// A folder of tiles laid out as <zoom>/<x>/<y>.png (or .jpg, .jpeg, .webp),
// rows counted from the north. Only paths built from a tile's three numbers
// are read, and only regular files of at most kMaxTileBytes.
class TileFolderSource : public TileSource {
  public:
    // Refuses a folder that cannot be listed or holds no zoom-level folder.
    static OpenedTileSource Open(const std::string& folder);

    std::optional<std::string> Read(const TileKey& key) override;
    TileSourceInfo Info() const override { return info_; }

  private:
    TileFolderSource(std::string folder, TileSourceInfo info)
        : folder_(std::move(folder)), info_(std::move(info)) {}

    const std::string folder_;  // with a trailing '/'
    const TileSourceInfo info_;
};

// The whole regular file at path when it is at most max_bytes long; nullopt
// for anything else (missing, a folder, a FIFO or device, too large). Never
// blocks on a special file.
std::optional<std::string> ReadSmallRegularFile(const std::string& path, size_t max_bytes);
