#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include "map/TileSource.h"

class QNetworkAccessManager;
class QWebEngineProfile;
class QWebEngineUrlRequestJob;
class TileCache;

// Where the map pages get their tiles.
struct MapTileSettings {
    QString local_path;       // an MBTiles file or a z/x/y folder; empty: none
    QString online_template;  // the online server's address template; empty: none
    QString cache_folder;     // where fetched online tiles are kept
    qint64 cache_bytes = 0;   // at most this much is kept; 0: nothing
};

// Serves map tiles to the pages under the "varrow-tile:" scheme, and nothing
// else: "varrow-tile:local/z/x/y" from the offline source and
// "varrow-tile:online/z/x/y" from the tile cache or, when the network
// answers, from the online server (kept in the cache). Every other address,
// and every tile the source lacks, fails, and the page shows its plain field
// there. Sources are read on worker threads; the network is used from the
// GUI thread, and after a failed connection left alone for a while so that a
// machine without network answers at once.
class MapTileSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    static constexpr char kScheme[] = "varrow-tile";

    // Declares the scheme to the browser. Must run before the QApplication is made.
    static void RegisterScheme();

    explicit MapTileSchemeHandler(QObject* parent = nullptr);
    ~MapTileSchemeHandler() override;

    // Serves the scheme for the profile's pages, in place of any handler
    // installed before; removed again when this handler goes.
    void Install(QWebEngineProfile* profile);

    // Takes new settings (GUI thread). The offline source is opened again
    // only when its path changed.
    void Configure(const MapTileSettings& settings);
    // What opening the offline source gave: kNone when it opened or none is set.
    TileSourceError LocalError() const { return local_error_; }
    const std::string& LocalErrorDetail() const { return local_error_detail_; }
    const QString& LocalPath() const { return settings_.local_path; }

    // The sources as the page builds its layers from them:
    // {local: {minZoom, maxZoom, attribution} | null, online: {maxZoom, attribution} | null}.
    QJsonObject PageTiles() const;

    // Tiles served so far, by where they came from (for the player's tests).
    struct Served {
        int local = 0, cache = 0, network = 0, failed = 0;
    };
    Served ServedCounts() const { return served_; }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    enum class Layer { kLocal, kOnline };
    enum class From { kLocal, kCache, kNetwork };
    using Job = QPointer<QWebEngineUrlRequestJob>;

    void ServeLocal(Job job, TileKey key);
    void ServeOnline(Job job, TileKey key);
    void Fetch(Job job, TileKey key, std::optional<std::string> stale);
    void Reply(Job job, std::string bytes, From from);
    void Fail(Job job);
    void Post(std::function<void()> work);

    // GUI thread only.
    MapTileSettings settings_;
    std::shared_ptr<TileSource> local_;
    TileSourceInfo local_info_;
    TileSourceError local_error_ = TileSourceError::kNone;
    std::string local_error_detail_;
    std::shared_ptr<TileCache> cache_;
    std::string online_template_;  // valid, or empty
    std::string server_id_;
    QNetworkAccessManager* network_ = nullptr;
    QElapsedTimer offline_since_;  // valid while the network is left alone
    QPointer<QWebEngineProfile> profile_;
    Served served_;

    QThreadPool pool_;  // reads the sources; its tasks hold their own copies
};
