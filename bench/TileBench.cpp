// Tile reads of the map's offline sources and cache against the sqlite3
// command line reading the same tiles from the same MBTiles file, in one run.
// Prints one JSON object: microseconds per tile for each, and the ratio of
// the MBTiles source to the sqlite3 command line.
//
// Usage: varrow-bench-tiles [TILES]   (default 4096, 16 KB each)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "map/TileCache.h"
#include "map/TileSource.h"

namespace fs = std::filesystem;

namespace {

// The same random tiles are written to an MBTiles file, a folder tree and the tile cache, and then
// read back from each in one shared shuffled order. The sqlite3 command line gets the same keys in
// that order as a script of queries. Filling the stores and opening the sources stay outside the
// timed spans, whereas the command's time includes starting the process and opening the database.
// Everything lives in one temporary folder, which is removed once the command has finished.
constexpr int kZoom = 12;
constexpr size_t kTileBytes = 16 * 1024;  // a busy town tile as PNG

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start, size_t count) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(count);
}

// Random bytes behind the 8-byte PNG signature: the content hardly compresses and differs from
// tile to tile, but it is no image that could be decoded.
std::string Tile(std::mt19937& random) {
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.resize(kTileBytes);
    for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = char(random());
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4096;
    // The tiles fill a square that is just large enough: 4096 tiles give a side of 64, and 5 tiles
    // give 3. With side 64, tile 65 lies at column 1001, row 1001. No key occurs twice, which the
    // unique index below requires.
    const int side = int(std::ceil(std::sqrt(double(count))));
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path dir =
        fs::temp_directory_path() / ("varrow-bench-tiles-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path mbtiles = dir / "area.mbtiles";
    std::mt19937 random(7);
    std::vector<TileKey> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back({kZoom, uint32_t(1000 + i % side), uint32_t(1000 + i / side)});

    // The same tiles as an MBTiles file, a folder and the cache.
    sqlite3* db = nullptr;
    sqlite3_open(mbtiles.c_str(), &db);
    // The final BEGIN opens a transaction that stays open until the COMMIT after the loop. Without
    // it each insert would be a transaction of its own, with its own wait for the disk.
    sqlite3_exec(
        db,
        "CREATE TABLE metadata (name, value); INSERT INTO metadata VALUES ('format', 'png');"
        "CREATE TABLE tiles (zoom_level, tile_column, tile_row, tile_data);"
        "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
        "BEGIN",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    // Room for the data of all tiles and one more, 4097 * 16384 = 67125248 bytes by default. The
    // timed loop expects to find every tile in the cache.
    TileCache cache((dir / "cache").string(), uint64_t(count + 1) * kTileBytes);
    const std::string server = TileCache::ServerId("https://tiles.example/{z}/{x}/{y}.png");
    for (const TileKey& k : keys) {
        const std::string bytes = Tile(random);
        sqlite3_bind_int(insert, 1, k.zoom);
        sqlite3_bind_int64(insert, 2, k.x);
        // MBTiles counts rows from the south, while the keys count from the north. At zoom 12, row
        // 1000 is stored as 4095 - 1000 = 3095.
        sqlite3_bind_int64(insert, 3, (int64_t(1) << k.zoom) - 1 - int64_t(k.y));
        // SQLite takes its own copy: the binding survives sqlite3_reset, but the string ends with
        // this pass of the loop.
        sqlite3_bind_blob(insert, 4, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        const fs::path folder = dir / "tiles" / std::to_string(k.zoom) / std::to_string(k.x);
        fs::create_directories(folder);
        std::ofstream(folder / (std::to_string(k.y) + ".png"), std::ios::binary) << bytes;
        cache.Put(server, k, bytes);
    }
    // The statement has to be finalized before sqlite3_close, which refuses to close a connection
    // that still has one.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // Reading in the order of insertion would favour stores that keep neighbouring tiles together.
    std::shuffle(keys.begin(), keys.end(), random);
    auto source = OpenTileSource(mbtiles.string()).source;
    auto folder = OpenTileSource((dir / "tiles").string()).source;
    if (!source || !folder) {
        std::fprintf(stderr, "tile sources did not open\n");
        return 1;
    }
    // Summed over all three readers and printed, so each result is really used. The default run
    // gives 3 * 4096 * 16384 = 201326592.
    size_t bytes_read = 0;
    auto start = Clock::now();
    // The result is used without a test, here and in the next two loops, as each key was stored
    // above.
    for (const TileKey& k : keys) bytes_read += source->Read(k)->size();
    const double mbtiles_us = MicrosecondsSince(start, keys.size());
    start = Clock::now();
    for (const TileKey& k : keys) bytes_read += folder->Read(k)->size();
    const double folder_us = MicrosecondsSince(start, keys.size());
    start = Clock::now();
    for (const TileKey& k : keys) bytes_read += cache.Get(server, k)->bytes.size();
    const double cache_us = MicrosecondsSince(start, keys.size());

    // The peer: the same queries through the sqlite3 command line, every
    // tile's bytes written out (to /dev/null).
    const fs::path script = dir / "queries.sql";
    {
        // The enclosing block closes the stream, so the whole script is on disk before the command
        // reads it.
        std::ofstream out(script);
        out << ".output /dev/null\n";
        for (const TileKey& k : keys) {
            // The row is flipped as in the inserts; otherwise the queries would ask for other
            // tiles.
            out << "SELECT tile_data FROM tiles WHERE zoom_level = " << k.zoom
                << " AND tile_column = " << k.x
                << " AND tile_row = " << ((int64_t(1) << k.zoom) - 1 - int64_t(k.y)) << ";\n";
        }
    }
    const std::string command =
        "sqlite3 -readonly '" + mbtiles.string() + "' < '" + script.string() + "'";
    start = Clock::now();
    const int status = std::system(command.c_str());
    // Start-up is spread over the tiles, so it weighs more the fewer there are: 40 ms would add
    // about 10 microseconds to each of 4096 tiles, but 400 to each of 100.
    const double cli_us = MicrosecondsSince(start, keys.size());
    // Before the status check, so that a failed command leaves no files behind either.
    fs::remove_all(dir);
    if (status != 0) {
        std::fprintf(stderr, "sqlite3 command line failed\n");
        return 1;
    }
    std::printf(
        "{\"tiles\": %d, \"tile_bytes\": %zu, \"mbtiles_us_per_tile\": %.2f, "
        "\"folder_us_per_tile\": %.2f, \"cache_us_per_tile\": %.2f, "
        "\"sqlite3_cli_us_per_tile\": %.2f, \"mbtiles_vs_sqlite3_cli\": %.3f, \"bytes_read\": "
        "%zu}\n",
        count, kTileBytes, mbtiles_us, folder_us, cache_us, cli_us, mbtiles_us / cli_us,
        bytes_read);
    return 0;
}
