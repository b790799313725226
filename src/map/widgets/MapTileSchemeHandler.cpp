/*
 * Serves map tiles to the browser under its own URL scheme, from a local tile source or from an
 * online server behind a disk cache. requestStarted parses the URL and picks the layer; file and
 * cache reads run on a small thread pool and post their results back to this object's thread,
 * where jobs, settings, network requests and counters are handled. The browser may drop a request
 * at any hop, so the job pointer is tested again before it is used. RegisterScheme comes first,
 * before the application object exists, then Install.
 */
#include "map/widgets/MapTileSchemeHandler.h"

#include <cstdio>

#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "map/TileCache.h"

namespace {

constexpr int kWorkerThreads = 2;       // tile reads running at once
constexpr int kFetchTimeoutMs = 15000;  // an online tile that takes longer fails
constexpr int kOfflineRetryMs = 30000;  // after a failed connection, the network rests this long
constexpr int64_t kRefreshAgeSeconds = 30 * 24 * 3600;  // older cached tiles are fetched anew
constexpr int kOnlineMaxZoom = 19;
constexpr char kLocalLayer[] = "local/";
constexpr char kOnlineLayer[] = "online/";
constexpr char kUserAgent[] = "Varrow/" VARROW_VERSION;

// The system's proxy settings (the environment's http_proxy and no_proxy on Linux).
class SystemProxyFactory : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// Failures of the connection itself, as opposed to an answer the server gave.
bool IsConnectionFailure(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error != QNetworkReply::OperationCanceledError &&
           error < QNetworkReply::ContentAccessDenied;
}

QString OnlineAttribution(const std::string& url_template) {
    return url_template.find("openstreetmap.org") != std::string::npos
               ? QString::fromUtf8("\xC2\xA9 OpenStreetMap contributors")
               : QString();
}

}  // namespace

void MapTileSchemeHandler::RegisterScheme() {
    // An unregistered scheme comes back with an empty name, so a repeated call ends here.
    if (!QWebEngineUrlScheme::schemeByName(kScheme).name().isEmpty()) return;
    QWebEngineUrlScheme scheme(kScheme);
    // Path syntax has no host part: everything after the colon is the path, which lets
    // requestStarted match the layer name at its very start.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local: only local pages (the program's own, from files) may load it,
    // never a page from the network.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

MapTileSchemeHandler::MapTileSchemeHandler(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), network_(new QNetworkAccessManager(this)) {
    // The network manager takes ownership of the factory.
    network_->setProxyFactory(new SystemProxyFactory);
    pool_.setMaxThreadCount(kWorkerThreads);
}

MapTileSchemeHandler::~MapTileSchemeHandler() {
    // Pool tasks use this object to post their results, so none may outlive it.
    pool_.waitForDone();
    // Another handler may have taken the scheme over since Install; that one stays.
    if (profile_ && profile_->urlSchemeHandler(kScheme) == this)
        profile_->removeUrlSchemeHandler(this);
}

void MapTileSchemeHandler::Install(QWebEngineProfile* profile) {
    // Qt refuses a second handler for a scheme, so the earlier one has to go first.
    if (profile->urlSchemeHandler(kScheme)) profile->removeUrlScheme(kScheme);
    profile->installUrlSchemeHandler(kScheme, this);
    profile_ = profile;
}

void MapTileSchemeHandler::Configure(const MapTileSettings& settings) {
    // The second condition tries an unchanged path again when it could not be opened last time,
    // for example because the file was not there yet.
    if (settings.local_path != settings_.local_path ||
        (!local_ && !settings.local_path.isEmpty())) {
        // Reads already running hold their own reference to the old source and finish on it.
        local_.reset();
        local_info_ = {};
        local_error_ = TileSourceError::kNone;
        local_error_detail_.clear();
        if (!settings.local_path.isEmpty()) {
            OpenedTileSource opened =
                OpenTileSource(QFile::encodeName(settings.local_path).toStdString());
            local_error_ = opened.error;
            local_error_detail_ = opened.detail;
            if (opened.source) {
                local_info_ = opened.source->Info();
                local_ = std::move(opened.source);
            } else {
                std::fprintf(stderr, "map tiles %s: %s\n",
                             QFile::encodeName(settings.local_path).constData(),
                             opened.detail.c_str());
            }
        }
    }
    const std::string online = settings.online_template.trimmed().toStdString();
    // A rejected template becomes empty, which is how the rest of the class knows that the online
    // layer is off.
    online_template_ = IsTileUrlTemplate(online) ? online : std::string();
    if (!online.empty() && online_template_.empty())
        std::fprintf(stderr, "map tiles: %s is not an http(s) address with {z}, {x} and {y}\n",
                     online.c_str());
    // The id is part of each cache lookup, so it has to follow every change of template.
    server_id_ = TileCache::ServerId(online_template_);

    // A negative size counts as zero; the cast to unsigned would otherwise make it enormous.
    const uint64_t bytes = uint64_t(std::max<qint64>(0, settings.cache_bytes));
    if (!cache_ || settings.cache_folder != settings_.cache_folder) {
        cache_ = std::make_shared<TileCache>(QFile::encodeName(settings.cache_folder).toStdString(),
                                             bytes);
    } else if (settings.cache_bytes != settings_.cache_bytes) {
        // A smaller bound deletes files: off the GUI thread.
        pool_.start([cache = cache_, bytes] { cache->SetLimit(bytes); });
    }
    // Stored last, because the comparisons above need the previous values.
    settings_ = settings;
}

QJsonObject MapTileSchemeHandler::PageTiles() const {
    QJsonObject tiles;
    if (local_) {
        tiles["local"] =
            QJsonObject{{"minZoom", local_info_.min_zoom},
                        {"maxZoom", local_info_.max_zoom},
                        {"attribution", QString::fromStdString(local_info_.attribution)}};
    } else {
        // An absent layer is sent as null, so both keys are present in every answer.
        tiles["local"] = QJsonValue::Null;
    }
    if (!online_template_.empty()) {
        tiles["online"] = QJsonObject{{"maxZoom", kOnlineMaxZoom},
                                      {"attribution", OnlineAttribution(online_template_)}};
    } else {
        tiles["online"] = QJsonValue::Null;
    }
    return tiles;
}

void MapTileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Encoded, so that an escaped '/' or '.' never reads as one.
    const std::string path = url.path(QUrl::FullyEncoded).toStdString();
    std::optional<TileKey> key;
    Layer layer = Layer::kLocal;
    // A URL with a query or a fragment leaves the key empty and is refused below, like a malformed
    // path.
    if (!url.hasQuery() && !url.hasFragment()) {
        if (path.rfind(kLocalLayer, 0) == 0) {
            // sizeof counts the terminating zero, so one is taken off: "local/" gives 7 - 1 = 6
            // characters to skip.
            key = ParseTilePath(std::string_view(path).substr(sizeof kLocalLayer - 1));
        } else if (path.rfind(kOnlineLayer, 0) == 0) {
            key = ParseTilePath(std::string_view(path).substr(sizeof kOnlineLayer - 1));
            layer = Layer::kOnline;
        }
    }
    if (!key) {
        ++served_.failed;
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    if (layer == Layer::kLocal)
        ServeLocal(job, *key);
    else
        ServeOnline(job, *key);
}

void MapTileSchemeHandler::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void MapTileSchemeHandler::ServeLocal(Job job, TileKey key) {
    if (!local_) {
        Fail(job);
        return;
    }
    // The task takes its own reference to the source, since Configure may replace local_ during
    // the read.
    pool_.start([this, source = local_, job, key] {
        std::optional<std::string> bytes = source->Read(key);
        Post([this, job, bytes = std::move(bytes)]() mutable {
            if (bytes)
                Reply(job, std::move(*bytes), From::kLocal);
            else
                Fail(job);
        });
    });
}

void MapTileSchemeHandler::ServeOnline(Job job, TileKey key) {
    if (online_template_.empty()) {
        Fail(job);
        return;
    }
    pool_.start([this, cache = cache_, server = server_id_, job, key] {
        std::optional<TileCache::Hit> hit = cache->Get(server, key);
        Post([this, job, key, hit = std::move(hit)]() mutable {
            // A tile cached 10 days ago is answered at once; one of 40 days goes to Fetch, which
            // falls back on it if the server gives nothing usable.
            if (hit && hit->age_seconds < kRefreshAgeSeconds)
                Reply(job, std::move(hit->bytes), From::kCache);
            else
                Fetch(job, key, hit ? std::optional(std::move(hit->bytes)) : std::nullopt);
        });
    });
}

void MapTileSchemeHandler::Fetch(Job job, TileKey key, std::optional<std::string> stale) {
    if (!job) return;
    // The timer is valid only after a connection failure. If one happens at 0 s, a request at 10 s
    // is answered from the old copy or fails, and one at 31 s tries the network again.
    const bool resting = offline_since_.isValid() && offline_since_.elapsed() < kOfflineRetryMs;
    if (resting || online_template_.empty()) {
        if (stale)
            Reply(job, std::move(*stale), From::kCache);
        else
            Fail(job);
        return;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(TileUrl(online_template_, key))));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    request.setTransferTimeout(kFetchTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    // The page no longer wants the tile: stop fetching it.
    connect(job.data(), &QObject::destroyed, reply, &QNetworkReply::abort);
    // Stops an oversized answer while it is still arriving. Aborting also emits finished, so the
    // job still gets its answer from the handler below.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > qint64(kMaxTileBytes)) reply->abort();
    });
    // The server id is captured now, so a tile that arrives after Configure has changed the
    // template is still stored under the server it came from.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, job, key, server = server_id_, stale = std::move(stale)]() mutable {
                reply->deleteLater();
                const QNetworkReply::NetworkError error = reply->error();
                if (IsConnectionFailure(error)) {
                    offline_since_.start();
                } else if (error == QNetworkReply::NoError) {
                    offline_since_.invalidate();
                }
                std::string bytes;
                if (error == QNetworkReply::NoError) bytes = reply->readAll().toStdString();
                // A successful answer can still be an error page in HTML. Only bytes recognized as
                // an image and within the size limit are cached and shown; anything else counts as
                // no tile.
                if (!bytes.empty() && bytes.size() <= kMaxTileBytes && TileImageType(bytes)) {
                    // The task copies the bytes, because Reply below moves them away.
                    pool_.start(
                        [cache = cache_, server, key, bytes] { cache->Put(server, key, bytes); });
                    Reply(job, std::move(bytes), From::kNetwork);
                } else if (stale) {
                    Reply(job, std::move(*stale), From::kCache);
                } else {
                    Fail(job);
                }
            });
}

void MapTileSchemeHandler::Reply(Job job, std::string bytes, From from) {
    if (!job) return;
    // The content type comes from the bytes themselves, whatever their source, and unrecognized
    // data is never handed to the browser.
    const char* type = TileImageType(bytes);
    if (!type) {
        Fail(job);
        return;
    }
    // The job owns the buffer; the browser reads it on its own thread until the job ends.
    auto* buffer = new QBuffer(job.data());
    buffer->setData(QByteArray(bytes.data(), qsizetype(bytes.size())));
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
    switch (from) {
        case From::kLocal:
            ++served_.local;
            break;
        case From::kCache:
            ++served_.cache;
            break;
        case From::kNetwork:
            ++served_.network;
            break;
    }
}

void MapTileSchemeHandler::Fail(Job job) {
    // Counted even when the browser has dropped the job, whereas Reply counts only tiles it really
    // hands over.
    ++served_.failed;
    if (job) job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}
