#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "fixtures/TileFixtures.h"
#include "map/widgets/MapTileSchemeHandler.h"
#include "map_ui/MapPageSupport.h"

using namespace maptest;
namespace fs = std::filesystem;

namespace {

constexpr int kCloseZoom = 16;  // where the page goes for the first position
constexpr int kTileSize = 256;
// A point of the map away from the car, the lines and the controls.
const QPoint kProbe(120, 420);

// A tile drawn here: one colour with a darker frame, PNG-encoded.
std::string DrawTile(QColor colour) {
    QImage image(kTileSize, kTileSize, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(colour.darker(150));
    painter.drawRect(0, 0, kTileSize - 1, kTileSize - 1);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The tiles around the drive's start that fill the panel at a zoom level.
std::vector<tiletest::Tile> TilesAround(int zoom, int reach, const std::string& bytes) {
    const TileKey centre = tiletest::TileAt(DriveLat(0), kDriveLon, zoom);
    std::vector<tiletest::Tile> tiles;
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy)
            tiles.push_back({{zoom, centre.x + uint32_t(dx), centre.y + uint32_t(dy)}, bytes});
    return tiles;
}

// An online tile server on this machine: every z/x/y address gets the tile.
class TileServer {
  public:
    explicit TileServer(std::string tile) : tile_(QByteArray::fromStdString(tile)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
    }
    std::string UrlTemplate() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/{z}/{x}/{y}.png";
    }
    int Requests() const { return requests_; }

  private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request_[socket] += socket->readAll();
                if (!request_[socket].contains("\r\n\r\n")) return;
                ++requests_;
                request_.erase(socket);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                              QByteArray::number(tile_.size()) + "\r\nConnection: close\r\n\r\n" +
                              tile_);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer server_;
    const QByteArray tile_;
    std::map<QTcpSocket*, QByteArray> request_;
    int requests_ = 0;
};

class MapTilesTest : public MapPanelTest {
  protected:
    // Plays one position of the drive: the page comes close to it.
    void ShowDriveStart(const std::string& car = "B-1") {
        const Record r = Gps(DriveLat(0), kDriveLon, car, 1700000000);
        while (panel_->PutLiveRecord(0, r.data(), r.size()) == 0) Spin(5);
        ASSERT_TRUE(WaitTrue(View(), "Object.keys(MapPage.state.cars).length === 1"));
        ASSERT_TRUE(WaitTrue(View(), QString("MapPage.view().zoom === %1").arg(kCloseZoom)));
    }
    // Waits until the panel shows the colour at the probe point: the tiles
    // there have arrived and faded in.
    bool WaitForColour(const QColor& colour) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kPageTimeoutMs) {
            if (Probe() == colour) return true;
            Spin(100);
        }
        return false;
    }
    QColor Probe() { return View()->grab().toImage().pixelColor(kProbe); }
    std::string Setting(const std::string& key, const fs::path& value) {
        return key + "=" + value.string() + "\n";
    }
};

}  // namespace

// Tiles of each offline source reach the page and are drawn where the car
// is; the grid stands back while tiles show.
TEST_F(MapTilesTest, TilesOfTheRoutesAreaReachThePageFromEachSource) {
    const struct {
        const char* name;
        bool mbtiles;
        int zoom;   // the source's only level; a coarser one is drawn enlarged
        int reach;  // tiles around the centre
        QColor colour;
    } cases[] = {
        {"MBTiles", true, kCloseZoom, 3, QColor(200, 40, 40)},
        {"MBTiles up to zoom 14", true, 14, 1, QColor(200, 120, 0)},
        {"tile folder", false, kCloseZoom, 3, QColor(40, 160, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<tiletest::Tile> tiles = TilesAround(c.zoom, c.reach, DrawTile(c.colour));
        const fs::path source = c.mbtiles ? dir_ / "area.mbtiles" : dir_ / "tiles";
        fs::remove_all(source);
        if (c.mbtiles) {
            tiletest::WriteMbTiles(source, tiles,
                                   {{"format", "png"},
                                    {"minzoom", std::to_string(c.zoom)},
                                    {"maxzoom", std::to_string(c.zoom)}});
        } else {
            tiletest::WriteTileFolder(source, tiles);
        }
        Configure(0, "", kMapOsm, Setting("MapTileSource", source) + "MapTileUrl=\n");
        ShowDriveStart();
        ASSERT_TRUE(WaitForColour(c.colour)) << Probe().name().toStdString();
        EXPECT_GT(panel_->Tiles().ServedCounts().local, 0);
        EXPECT_FALSE(Eval(View(), "MapPage.adapter().grid().visible").toBool());
        // The user can still zoom out beyond the source's coarsest level.
        EXPECT_EQ(Eval(View(), "MapPage.adapter().map().getMinZoom()").toInt(), 0);
        Close();
    }
}

// Online tiles the page fetched are kept and drawn in a later run, when the
// server is gone.
TEST_F(MapTilesTest, CacheServesTilesAfterTheServerIsGone) {
    const QColor blue(30, 60, 200);
    std::string settings;
    {
        TileServer server(DrawTile(blue));
        settings = "MapTileUrl=" + server.UrlTemplate() + "\nMapTileCacheMB=16\n";
        Configure(0, "", kMapOsm, settings);
        ShowDriveStart();
        ASSERT_TRUE(WaitForColour(blue)) << Probe().name().toStdString();
        EXPECT_GT(server.Requests(), 0);
        EXPECT_GT(panel_->Tiles().ServedCounts().network, 0);
        Spin(300);  // the cache writes on a worker thread
        Close();
    }
    int kept = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "TileCache"))
        kept += entry.path().extension() == ".tile";
    EXPECT_GT(kept, 0);

    Configure(0, "", kMapOsm, settings);
    ShowDriveStart();
    ASSERT_TRUE(WaitForColour(blue)) << Probe().name().toStdString();
    EXPECT_GT(panel_->Tiles().ServedCounts().cache, 0);
    EXPECT_EQ(panel_->Tiles().ServedCounts().network, 0);
}

// Without any tiles: a labelled grid, a scale bar, and "fit route" bringing
// the whole route into view with the car and the travelled part in place.
TEST_F(MapTilesTest, WithoutTilesGridScaleAndFitRoute) {
    Configure(1, "", kMapOsm, "MapTileUrl=\n");
    const int kPoints = 30;  // 3.3 km north, farther than the panel shows close up
    for (int i = 0; i < kPoints; ++i) {
        const Record r = Gps(22.5 + i * 1e-3, kDriveLon, "", 7201 + i);
        ASSERT_EQ(panel_->AddTrackRecord(7201 + i, r.data(), r.size()), 1);
    }
    panel_->SetTrackComplete(true);
    ASSERT_TRUE(WaitTrue(View(), QString("MapPage.state.route.length === %1").arg(kPoints)));
    ShowDriveStart();
    ASSERT_TRUE(WaitTrue(View(), "MapPage.state.travelledIndex === 0"));

    ASSERT_TRUE(WaitTrue(View(), "MapPage.adapter().grid().visible"));
    const QJsonObject grid = EvalJson(
        View(),
        "{info: MapPage.adapter().grid(),"
        " shownLat: Array.prototype.map.call(document.querySelectorAll('.map-grid-lat'),"
        "   function (e) { return e.textContent; }),"
        " shownLon: Array.prototype.map.call(document.querySelectorAll('.map-grid-lon'),"
        "   function (e) { return e.textContent; }),"
        " scale: Array.prototype.map.call(document.querySelectorAll('.leaflet-control-scale-line'),"
        "   function (e) { return e.textContent; }),"
        " fit: document.querySelector('.map-fit').textContent}");
    const QJsonObject info = grid["info"].toObject();
    EXPECT_DOUBLE_EQ(info["step"].toDouble(), 0.002);
    EXPECT_TRUE(grid["shownLat"].toArray().contains("22.500\u00b0N"))
        << info["latitudes"].toArray().size();
    EXPECT_TRUE(grid["shownLon"].toArray().contains("113.900\u00b0E"));
    EXPECT_GE(grid["shownLat"].toArray().size(), 3);
    EXPECT_GE(grid["shownLon"].toArray().size(), 3);
    const QJsonArray scale = grid["scale"].toArray();
    ASSERT_EQ(scale.size(), 2);  // metric and imperial
    EXPECT_TRUE(scale[0].toString().endsWith(" m") || scale[0].toString().endsWith(" km"));
    EXPECT_TRUE(scale[1].toString().endsWith(" ft") || scale[1].toString().endsWith(" mi"));
    EXPECT_EQ(grid["fit"].toString(), "Fit route");

    const QString all_visible =
        "MapPage.state.route.every(function (p) {"
        "  return MapPage.adapter().map().getBounds().contains(p); })";
    EXPECT_FALSE(Eval(View(), all_visible).toBool());
    // The button is pressed as a user presses it.
    const QJsonObject rect = EvalJson(View(),
                                      "(function () { var r = document.querySelector('.map-fit')"
                                      ".getBoundingClientRect(); return {x: r.x + r.width / 2, "
                                      "y: r.y + r.height / 2}; })()");
    QWidget* surface = View()->focusProxy();
    ASSERT_TRUE(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {},
                      QPoint(qRound(rect["x"].toDouble()), qRound(rect["y"].toDouble())));
    ASSERT_TRUE(WaitTrue(View(), all_visible));
    // The grid is drawn anew when the move ends, which may come after the bounds hold.
    ASSERT_TRUE(WaitTrue(View(), "MapPage.adapter().grid().step > 0.002"));
    const QJsonObject after = EvalJson(
        View(),
        "{zoom: MapPage.view().zoom, travelled: MapPage.state.travelledIndex,"
        " cars: Object.keys(MapPage.state.cars).length, step: MapPage.adapter().grid().step}");
    EXPECT_LT(after["zoom"].toInt(), kCloseZoom);
    EXPECT_EQ(after["travelled"].toInt(), 0);
    EXPECT_EQ(after["cars"].toInt(), 1);
    EXPECT_GT(after["step"].toDouble(), 0.002);  // the grid follows the view
}

// The tile scheme serves three numbers of the configured source, nothing else.
TEST_F(MapTilesTest, SchemeServesNothingButTilesOfTheSource) {
    const fs::path folder = dir_ / "tiles";
    const std::string tile = DrawTile(Qt::red);
    tiletest::WriteTileFolder(folder, {{{1, 0, 0}, tile}});
    testsupport::WriteFile(dir_ / "secret.png", tile);
    testsupport::WriteFile(folder / "1" / "0" / "secret.png", tile);
    Configure(0, "", kMapOsm, Setting("MapTileSource", folder) + "MapTileUrl=\n");
    Eval(View(), R"(
        window.probes = {};
        ['local/1/0/0', 'local/1/0/0.png', 'local/../secret.png', 'local/1/0/secret',
         'local/1/0/%2e%2e/%2e%2e/%2e%2e/secret', 'local/1/0/..%2f..%2f..%2fsecret',
         'local/1/0/0?x=1', 'local/1/2/0', 'local/1/0/-0', 'online/1/0/0', '../secret.png',
         'local/1/0/0/../../../secret'].forEach(function (path) {
            var img = new Image();
            img.onload = function () { window.probes[path] = 'loaded'; };
            img.onerror = function () { window.probes[path] = 'failed'; };
            img.src = 'varrow-tile:' + path;
        });
    )");
    ASSERT_TRUE(WaitTrue(View(), "Object.keys(window.probes).length === 12"));
    const QJsonObject probes = EvalJson(View(), "window.probes");
    for (auto it = probes.begin(); it != probes.end(); ++it) {
        const bool tile_of_source = it.key() == "local/1/0/0" || it.key() == "local/1/0/0.png";
        EXPECT_EQ(it.value().toString(), tile_of_source ? "loaded" : "failed")
            << it.key().toStdString();
    }
}

// A plate written in the recorder's code page arrives as the right text.
TEST_F(MapTilesTest, CarLabelsInTheRecordersCodePage) {
    const struct {
        const char* name;
        std::string settings;
        std::string bytes;
        const char* label;  // UTF-8
    } cases[] = {
        {"GBK by default", "",
         "\xD4\xC1"
         "B12345",
         "\xE7\xB2\xA4"
         "B12345"},
        {"UTF-8 as it is", "CarInfoCodePage=BIG5\n",
         "\xE7\xB2\xA4"
         "B12345",
         "\xE7\xB2\xA4"
         "B12345"},
        {"Big5 by setting", "CarInfoCodePage=BIG5\n",
         "\xA5\x78\xA5\x5F"
         "-7",
         "\xE5\x8F\xB0\xE5\x8C\x97"
         "-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(0, "", kMapOsm, "MapTileUrl=\n" + c.settings);
        ShowDriveStart(c.bytes);
        const QJsonObject s = EvalJson(
            View(),
            "{cars: Object.keys(MapPage.state.cars), lines: Object.keys(MapPage.state.live),"
            " caption: document.querySelector('.map-car-label').textContent}");
        const QString label = QString::fromUtf8(c.label);
        EXPECT_EQ(s["cars"].toArray(), QJsonArray{label});
        EXPECT_EQ(s["lines"].toArray(), QJsonArray{label});
        EXPECT_TRUE(s["caption"].toString().startsWith(label + " "))
            << s["caption"].toString().toStdString();
        Close();
    }
}

// A source that cannot be used is named on the page; sources chosen in the
// settings while the page runs are drawn at once.
TEST_F(MapTilesTest, TileSettingsAppliedWhileThePageRuns) {
    const fs::path missing = dir_ / "absent.mbtiles";
    Configure(0, "", kMapOsm, Setting("MapTileSource", missing) + "MapTileUrl=\n");
    ShowDriveStart();
    const QString notice = "document.querySelector('.map-notice').textContent";
    EXPECT_EQ(Eval(View(), notice).toString(),
              "Map tiles: " + testsupport::QPath(missing) + " does not exist");
    EXPECT_TRUE(Eval(View(), "MapPage.adapter().grid().visible").toBool());

    const QColor green(40, 160, 60);
    tiletest::WriteTileFolder(dir_ / "tiles", TilesAround(kCloseZoom, 3, DrawTile(green)));
    testsupport::WriteFile(dir_ / "setting.ini",
                           "[Lumenfield]\nMapType=2\nMapOffset=0\n"
                           "MapPlayBack=0\nMapTileUrl=\n" +
                               Setting("MapTileSource", dir_ / "tiles"));
    panel_->ApplySettings(0, 0);
    ASSERT_TRUE(WaitForColour(green)) << Probe().name().toStdString();
    EXPECT_EQ(Eval(View(), notice).toString(), "");
    EXPECT_FALSE(Eval(View(), "MapPage.adapter().grid().visible").toBool());
}
