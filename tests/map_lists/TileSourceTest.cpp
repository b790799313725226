/*
 * Checks which tiles are served and which are refused, from parsing a tile path to reading from an
 * MBTiles file, a folder or the cache. The source tests write their files into a temporary folder,
 * open them by path and read by zoom, x and y. A source that cannot be opened comes back empty
 * with an error kind and a detail text; a tile that cannot be served comes back as no value. Reads
 * that might never return run on another thread and are waited for with a time limit.
 */
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "fixtures/TestSupport.h"
#include "fixtures/TileFixtures.h"
#include "map/TileCache.h"
#include "map/TileSource.h"

namespace fs = std::filesystem;
using tiletest::FakePng;
using tiletest::Tile;

namespace {

// Code inside gtest's templates does not find an operator in this unnamed namespace, so the test
// writes EXPECT_TRUE(*key == c.key) and not EXPECT_EQ.
bool operator==(const TileKey& a, const TileKey& b) {
    return a.zoom == b.zoom && a.x == b.x && a.y == b.y;
}

}  // namespace

TEST(TilePath, OnlyThreeNumbersOfATileParse) {
    // At zoom z both numbers run from 0 to 2^z - 1: at zoom 3 the last tile is 3/7/7 and 3/8/0 is
    // already outside. Zoom 24 is the deepest accepted, with 16777215 = 2^24 - 1 as its highest x.
    const struct {
        const char* path;
        bool ok;
        TileKey key;
    } cases[] = {
        {"0/0/0", true, {0, 0, 0}},
        {"16/53517/28598", true, {16, 53517, 28598}},
        {"16/53517/28598.png", true, {16, 53517, 28598}},
        {"3/7/7.jpeg", true, {3, 7, 7}},
        {"24/16777215/0.webp", true, {24, 16777215, 0}},
        {"3/8/0", false, {}},      // x beyond 2^z
        {"1/0/2", false, {}},      // y beyond 2^z
        {"25/0/0", false, {}},     // too deep
        {"1/0", false, {}},        // two parts
        {"1/0/0/0", false, {}},    // four parts
        {"1/0/0.txt", false, {}},  // another extension
        {"1/-0/0", false, {}},     // a sign
        {"1/+1/0", false, {}},
        {" 1/0/0", false, {}},  // spaces
        {"1/0/0 ", false, {}},
        {"1/0x1/0", false, {}},   // hexadecimal
        {"../1/0/0", false, {}},  // anything that walks folders
        {"1/../0", false, {}},
        {"1/0/..", false, {}},
        {"1/0/%2e%2e", false, {}},
        {"1//0", false, {}},
        {"", false, {}},
        {"123456789/0/0", false, {}},  // more than 8 digits
        {"4/1.5/0", false, {}},
    };
    for (const auto& c : cases) {
        const std::optional<TileKey> key = ParseTilePath(c.path);
        EXPECT_EQ(key.has_value(), c.ok) << c.path;
        // An empty key must not be dereferenced; a wrong yes or no has already been reported by
        // the check above.
        if (key && c.ok) {
            EXPECT_TRUE(*key == c.key) << c.path;
        }
    }
}

TEST(TilePath, ImageTypesAreKnownByTheirFirstBytes) {
    // Strings with zero bytes inside need their length spelled out, or they would end at the first
    // zero. RIFF alone is not enough for an image: the word at byte 8 tells WEBP from WAVE.
    const struct {
        std::string bytes;
        const char* type;
    } cases[] = {
        {FakePng("x"), "image/png"},
        {"\xff\xd8\xff\xe0rest", "image/jpeg"},
        {"GIF89a...", "image/gif"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {std::string("RIFF\x10\0\0\0WAVE", 12), nullptr},
        {"<html>", nullptr},
        {"", nullptr},
        {std::string("\x89PNG", 4), nullptr},  // cut short
    };
    for (const auto& c : cases) {
        const char* type = TileImageType(c.bytes);
        // EXPECT_STREQ compares the text, not the pointers, and a null pointer equals only another
        // null pointer, which is how the refused rows pass.
        EXPECT_STREQ(type, c.type) << c.bytes;
    }
}

TEST(TileUrlTemplate, NumbersAreFilledInAndOnlyWebAddressesAccepted) {
    // {z} stands in the template twice and both places have to be filled.
    EXPECT_EQ(TileUrl("https://t.example/{z}/{x}/{y}.png?s={z}", {5, 17, 9}),
              "https://t.example/5/17/9.png?s=5");
    EXPECT_TRUE(IsTileUrlTemplate("http://127.0.0.1:8080/{z}/{x}/{y}"));
    // In turn: a scheme other than http or https, no {y}, no scheme at all, and nothing.
    for (const char* bad :
         {"file:///tiles/{z}/{x}/{y}.png", "https://t.example/{z}/{x}.png", "{z}/{x}/{y}", ""})
        EXPECT_FALSE(IsTileUrlTemplate(bad)) << bad;
}

class TileSourceTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture object for each test, so every test works in a TempDir of its
    // own.
    testsupport::TempDir dir_;
};

TEST_F(TileSourceTest, MbTilesServesTilesByWebNumberingAndNothingElse) {
    const fs::path file = dir_ / "area.mbtiles";
    tiletest::WriteMbTiles(file,
                           {{{16, 53517, 28598}, FakePng("a")},
                            {{16, 53518, 28598}, FakePng("b")},
                            {{16, 53519, 28598}, "not an image"}},
                           {{"format", "png"},
                            {"minzoom", "16"},
                            {"maxzoom", "16"},
                            {"attribution", "<b>Survey</b>"}});
    OpenedTileSource opened = OpenTileSource(file.string());
    ASSERT_TRUE(opened.source) << opened.detail;
    // Web rows count from the north, MBTiles rows from the south. Row 28598 at zoom 16 is row
    // 65535 - 28598 = 36937 in the file, and Read has to convert between them.
    EXPECT_EQ(opened.source->Read({16, 53517, 28598}), FakePng("a"));
    EXPECT_EQ(opened.source->Read({16, 53518, 28598}), FakePng("b"));
    EXPECT_FALSE(opened.source->Read({16, 53519, 28598}));  // no image: not served
    EXPECT_FALSE(opened.source->Read({16, 53517, 28599}));
    // Row 28598 counted from the south is another tile.
    EXPECT_FALSE(opened.source->Read({16, 53517, (1u << 16) - 1 - 28598}));
    const TileSourceInfo info = opened.source->Info();
    EXPECT_EQ(info.min_zoom, 16);
    EXPECT_EQ(info.max_zoom, 16);
    EXPECT_EQ(info.attribution, "<b>Survey</b>");  // the page shows it as text
}

TEST_F(TileSourceTest, SourcesThatCannotServeSayWhy) {
    // The file holds no tiles; the format entry in its metadata is enough to name the reason.
    tiletest::WriteMbTiles(dir_ / "vector.mbtiles", {}, {{"format", "pbf"}});
    testsupport::WriteFile(dir_ / "text.mbtiles", "just some text that is no database at all");
    {
        // A sound SQLite database, but without a tiles table.
        sqlite3* db = nullptr;
        sqlite3_open((dir_ / "other.db").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (a)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // The folder has a subfolder, but its name is no zoom number.
    fs::create_directories(dir_ / "nozoom" / "tiles");
    // Opening a FIFO for reading normally blocks until a writer appears, so the kind of file has
    // to be known before it is opened as a database.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.mbtiles").c_str(), 0600), 0);
    const struct {
        std::string path;
        TileSourceError error;
    } cases[] = {
        {(dir_ / "absent.mbtiles").string(), TileSourceError::kMissing},
        {(dir_ / "vector.mbtiles").string(), TileSourceError::kVectorTiles},
        {(dir_ / "text.mbtiles").string(), TileSourceError::kNotTiles},
        {(dir_ / "other.db").string(), TileSourceError::kNotTiles},
        {(dir_ / "nozoom").string(), TileSourceError::kNotTiles},
        {(dir_ / "fifo.mbtiles").string(), TileSourceError::kNotTiles},
    };
    for (const auto& c : cases) {
        const OpenedTileSource opened = OpenTileSource(c.path);
        EXPECT_FALSE(opened.source) << c.path;
        EXPECT_EQ(opened.error, c.error) << c.path << ": " << opened.detail;
    }
}

TEST_F(TileSourceTest, MbTilesQueriesThatRunAwayAreStopped) {
    // A "tiles" view that would count for ever: the file is not trusted.
    const fs::path file = dir_ / "hostile.mbtiles";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The counter starts at 0 and only grows, so i < 0 never holds: the view yields no row and
    // does not end by itself. Its columns carry the names of a real tiles table, so opening the
    // file is expected to succeed.
    sqlite3_exec(db,
                 "CREATE TABLE metadata (name, value);"
                 "CREATE VIEW tiles AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                 "FROM n) SELECT 1 AS zoom_level, 0 AS tile_column, 0 AS tile_row, "
                 "x'89504e470d0a1a0a' AS tile_data FROM n WHERE i < 0;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    OpenedTileSource opened = OpenTileSource(file.string());
    ASSERT_TRUE(opened.source) << opened.detail;
    auto read = std::async(std::launch::async, [&] { return opened.source->Read({1, 0, 0}); });
    // The source has to give up by itself within this time; a stopped query then counts as a tile
    // that is not there.
    ASSERT_EQ(read.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(read.get());
}

TEST_F(TileSourceTest, FolderServesItsTilesAndNoSpecialFiles) {
    const fs::path folder = dir_ / "tiles";
    tiletest::WriteTileFolder(folder, {{{14, 13379, 7149}, FakePng("png")}});
    // Tiles of one folder may differ in extension: zoom 15 is written as .jpg.
    tiletest::WriteTileFolder(folder, {{{15, 26758, 14298}, "\xff\xd8\xff jpeg"}}, ".jpg");
    // This tile has a proper place in the folder but its content is no image, so it must not be
    // served.
    tiletest::WriteTileFolder(folder, {{{14, 13379, 7150}, "<html>no image</html>"}});
    fs::create_directories(folder / "14" / "13380");
    ASSERT_EQ(::mkfifo((folder / "14" / "13380" / "7149.png").c_str(), 0600), 0);
    fs::create_directories(folder / "014");  // not a zoom level the page asks for
    OpenedTileSource opened = OpenTileSource(folder.string());
    ASSERT_TRUE(opened.source) << opened.detail;
    EXPECT_EQ(opened.source->Read({14, 13379, 7149}), FakePng("png"));
    EXPECT_EQ(opened.source->Read({15, 26758, 14298}), "\xff\xd8\xff jpeg");
    EXPECT_FALSE(opened.source->Read({14, 13379, 7150}));
    // A FIFO where a tile should be is passed over at once, not waited on.
    auto read = std::async(std::launch::async, [&] {
        return opened.source->Read({14, 13380, 7149});
    });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(read.get());
    // The range comes from the zoom folders 14 and 15, since no metadata was written.
    EXPECT_EQ(opened.source->Info().min_zoom, 14);
    EXPECT_EQ(opened.source->Info().max_zoom, 15);
}

TEST_F(TileSourceTest, CacheKeepsTilesAcrossRunsWithinItsBound) {
    const std::string folder = (dir_ / "cache").string();
    const std::string server = TileCache::ServerId("https://a.example/{z}/{x}/{y}.png");
    const std::string other = TileCache::ServerId("https://b.example/{z}/{x}/{y}.png");
    ASSERT_NE(server, other);
    // FakePng adds 8 bytes to the 992, so three tiles fill the bound of 3000 exactly.
    const auto png = [&](char c) { return FakePng(std::string(992, c)); };  // 1000 bytes
    {
        TileCache cache(folder, 3000);
        EXPECT_FALSE(cache.Get(server, {1, 0, 0}));
        ASSERT_TRUE(cache.Put(server, {1, 0, 0}, png('a')));
        ASSERT_TRUE(cache.Put(server, {1, 1, 0}, png('b')));
        // Refused for its content, so the key stays free and tile d can take it below.
        EXPECT_FALSE(cache.Put(server, {1, 1, 1}, "no image"));
        EXPECT_FALSE(cache.Get(other, {1, 0, 0}));  // another server's tiles are its own
        ASSERT_TRUE(cache.Get(server, {1, 0, 0}));  // a is now used more lately than b
        // The order of these calls decides what is dropped. c brings the total to 3000, which
        // still fits; d would make it 4000, and b has gone unused the longest because a was read
        // just before.
        ASSERT_TRUE(cache.Put(server, {1, 0, 1}, png('c')));
        ASSERT_TRUE(cache.Put(server, {1, 1, 1}, png('d')));  // over the bound: b goes
        EXPECT_EQ(cache.Bytes(), 3000u);
        EXPECT_FALSE(cache.Get(server, {1, 1, 0}));
        const auto hit = cache.Get(server, {1, 0, 0});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->bytes, png('a'));
        EXPECT_LT(hit->age_seconds, 60);
    }
    // A crash while a tile was written left a temporary file.
    testsupport::WriteFile(fs::path(folder) / server / "1" / "0" / "0.tile.7.part", png('x'));
    {
        // A new cache on the same folder has to work out its size from the files it finds. The
        // leftover .part file is deleted and not counted, or the total would be 4000.
        TileCache cache(folder, 3000);
        EXPECT_EQ(cache.Bytes(), 3000u);
        EXPECT_FALSE(fs::exists(fs::path(folder) / server / "1" / "0" / "0.tile.7.part"));
        EXPECT_EQ(cache.Get(server, {1, 0, 1})->bytes, png('c'));
        // c was read just above and stays. a has to go although the first run read it after
        // storing d, so the order in a new run does not rest on that read.
        cache.SetLimit(2000);  // the least used goes first
        EXPECT_EQ(cache.Bytes(), 2000u);
        EXPECT_TRUE(cache.Get(server, {1, 0, 1}));
        EXPECT_FALSE(cache.Get(server, {1, 0, 0}));
        EXPECT_FALSE(cache.Put(server, {2, 0, 0},
                               FakePng(std::string(3000, 'z'))));  // larger than the cache
        // A bound of 0 empties the cache and also turns storing off, because no tile fits any
        // more.
        cache.SetLimit(0);
        EXPECT_EQ(cache.Bytes(), 0u);
        EXPECT_FALSE(cache.Put(server, {1, 0, 0}, png('a')));
    }
}
