#pragma once

#include <mutex>
#include <string>

#include "map/TileSource.h"

struct sqlite3;
struct sqlite3_stmt;

// An MBTiles file: an SQLite database whose "tiles" table holds one image per
// (zoom_level, tile_column, tile_row), rows counted from the south, and whose
// "metadata" table names the format. Opened read-only; the file is treated as
// untrusted: its schema may not call functions with side effects and each
// query is bounded in the work it may do.
class MbTilesSource : public TileSource {
  public:
    static OpenedTileSource Open(const std::string& path);
    ~MbTilesSource() override;

    std::optional<std::string> Read(const TileKey& key) override;
    TileSourceInfo Info() const override { return info_; }

  private:
    MbTilesSource(sqlite3* db, sqlite3_stmt* tile, TileSourceInfo info)
        : db_(db), tile_(tile), info_(std::move(info)) {}

    std::mutex mutex_;         // guards db_ and tile_: one query at a time
    sqlite3* db_;              // guarded by mutex_
    sqlite3_stmt* tile_;       // guarded by mutex_
    uint64_t steps_left_ = 0;  // guarded by mutex_; the running query's budget
    const TileSourceInfo info_;

    // SQLite's progress callback: ends a query that has used up its budget.
    static int Progress(void* self);
};
