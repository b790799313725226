/*
 * Serves tile images out of an MBTiles database. Open checks the file, restricts the connection,
 * reads the metadata and prepares one tile query, then hands connection and statement to a new
 * source that owns both. Read reuses that statement under a mutex, which is needed because the
 * connection is opened without SQLite's own locking. Each Read refills a step budget that Progress
 * counts down, so one slow query cannot hold the mutex indefinitely.
 */
#include "map/MbTilesSource.h"

#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

constexpr char kTileQuery[] =
    "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3";
constexpr char kMetadataQuery[] = "SELECT name, value FROM metadata";
constexpr int kProgressInterval = 1000;             // virtual-machine steps between budget checks
constexpr uint64_t kQueryBudget = 2000;             // checks per query: about two million steps
constexpr char kSqliteMagic[] = "SQLite format 3";  // the first 16 bytes, with the zero

std::string Column(sqlite3_stmt* stmt, int column) {
    // The text is fetched before its byte count, so the count refers to the converted UTF-8 text;
    // a NULL column gives an empty string.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              size_t(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

int ClampZoom(const std::string& text, int fallback) {
    try {
        // stoi reads a leading number, so "14abc" gives 14 and "-3" is clamped to 0; text without
        // a number, or one too large for int, throws and gives the fallback.
        const int value = std::stoi(text);
        return value < 0 ? 0 : value > kMaxTileZoom ? kMaxTileZoom : value;
    } catch (...) {
        return fallback;
    }
}

bool HasSqliteHeader(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging when the path is a named pipe without a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    char head[sizeof kSqliteMagic] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == ssize_t(sizeof head) && std::memcmp(head, kSqliteMagic, sizeof head) == 0;
}

}  // namespace

// A hostile view or a scan of a huge table is stopped here.
int MbTilesSource::Progress(void* self) {
    auto* source = static_cast<MbTilesSource*>(self);
    // A non-zero return makes SQLite interrupt the running query, and Read then gets no row.
    if (source->steps_left_ == 0) return 1;
    --source->steps_left_;
    return 0;
}

OpenedTileSource MbTilesSource::Open(const std::string& path) {
    // SQLite would open any file and fail only at its first query.
    if (!HasSqliteHeader(path))
        return {nullptr, TileSourceError::kNotTiles, "not an SQLite database"};
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // The message is copied before the close, which frees the handle it lives in; SQLite
        // usually supplies a handle even when opening fails.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return {nullptr, TileSourceError::kUnreadable, message};
    }
    // Set before the first statement is prepared, so the limits on what the file's own schema may
    // do also cover the metadata query.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    // Makes SQLite refuse oversized values itself instead of loading them for Read to reject.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, int(kMaxTileBytes) + 1);

    auto fail = [db](TileSourceError error, std::string detail) {
        sqlite3_close(db);
        return OpenedTileSource{nullptr, error, std::move(detail)};
    };
    TileSourceInfo info;
    std::string format;
    sqlite3_stmt* meta = nullptr;
    const int meta_rc = sqlite3_prepare_v2(db, kMetadataQuery, -1, &meta, nullptr);
    if (meta_rc == SQLITE_NOTADB) return fail(TileSourceError::kNotTiles, sqlite3_errmsg(db));
    // A missing metadata table is no error: the defaults in info stay. If a name occurs twice, the
    // later row wins.
    if (meta_rc == SQLITE_OK) {
        while (sqlite3_step(meta) == SQLITE_ROW) {
            const std::string name = Column(meta, 0), value = Column(meta, 1);
            if (name == "format") format = value;
            if (name == "minzoom") info.min_zoom = ClampZoom(value, info.min_zoom);
            if (name == "maxzoom") info.max_zoom = ClampZoom(value, info.max_zoom);
            if (name == "attribution") info.attribution = value;
        }
        // Finalized before any later fail, since sqlite3_close refuses a connection that still has
        // statements.
        sqlite3_finalize(meta);
    }
    if (format == "pbf") return fail(TileSourceError::kVectorTiles, "format pbf");
    sqlite3_stmt* tile = nullptr;
    if (sqlite3_prepare_v2(db, kTileQuery, -1, &tile, nullptr) != SQLITE_OK) {
        // A missing tiles table or column is reported as SQLITE_ERROR, which means the database is
        // not a tile set.
        const int code = sqlite3_errcode(db);
        return fail(code == SQLITE_NOTADB || code == SQLITE_ERROR ? TileSourceError::kNotTiles
                                                                  : TileSourceError::kUnreadable,
                    sqlite3_errmsg(db));
    }
    // A minimum of 10 with a maximum of 5 becomes the range 10 to 10.
    if (info.max_zoom < info.min_zoom) info.max_zoom = info.min_zoom;
    auto* source = new MbTilesSource(db, tile, info);
    sqlite3_progress_handler(db, kProgressInterval, &MbTilesSource::Progress, source);
    return {std::unique_ptr<TileSource>(source), TileSourceError::kNone, {}};
}

MbTilesSource::~MbTilesSource() {
    // The statement must go first, or the close would fail and leak the connection.
    sqlite3_finalize(tile_);
    sqlite3_close(db_);
}

std::optional<std::string> MbTilesSource::Read(const TileKey& key) {
    // MBTiles counts rows from the south.
    const int64_t row = (int64_t(1) << key.zoom) - 1 - int64_t(key.y);
    std::lock_guard lock(mutex_);
    steps_left_ = kQueryBudget;
    sqlite3_reset(tile_);
    sqlite3_bind_int(tile_, 1, key.zoom);
    sqlite3_bind_int64(tile_, 2, int64_t(key.x));
    // At zoom 3 there are 8 rows, so y = 2 from the north becomes row 8 - 1 - 2 = 5.
    sqlite3_bind_int64(tile_, 3, row);
    std::optional<std::string> out;
    if (sqlite3_step(tile_) == SQLITE_ROW) {
        const void* data = sqlite3_column_blob(tile_, 0);
        const int size = sqlite3_column_bytes(tile_, 0);
        if (data && size > 0 && size_t(size) <= kMaxTileBytes) {
            // Copied while the mutex is held and before the reset, which invalidates SQLite's
            // pointer.
            std::string bytes(static_cast<const char*>(data), size_t(size));
            // Bytes that are not a recognised image give the same empty result as a missing tile.
            if (TileImageType(bytes)) out = std::move(bytes);
        }
    }
    sqlite3_reset(tile_);
    return out;
}
