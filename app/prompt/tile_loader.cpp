#include "app/prompt/tile_loader.h"

#include <QDir>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QSettings>

namespace vistrelo {

namespace {

constexpr qint64 kCacheBytes = 50 * 1024 * 1024;
constexpr int kTimeoutMs = 10000;

/// The tile server's usage policy asks every client to name itself.
QByteArray userAgent() { return QByteArrayLiteral("Vistrelo/" VISTRELO_VERSION " (pairing prompt map)"); }

}  // namespace

TileServer tileServer() {
  QSettings settings(QStringLiteral("Vistrelo"), QStringLiteral("Vistrelo"));
  return {settings.value(QStringLiteral("mapTiles"), QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png")).toString(),
          settings.value(QStringLiteral("mapAttribution"), QStringLiteral("© OpenStreetMap contributors")).toString()};
}

QString tileCacheFolder() {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/vistrelo/tiles");
}

TileLoader::TileLoader(TileServer server, const QString& cacheFolder, QObject* parent)
    : QObject(parent), server_(std::move(server)) {
  auto* cache = new QNetworkDiskCache(&network_);
  cache->setCacheDirectory(cacheFolder);
  cache->setMaximumCacheSize(kCacheBytes);
  network_.setCache(cache);
  network_.setTransferTimeout(kTimeoutMs);
}

void TileLoader::fetch(const TileSpot& spot) {
  QNetworkRequest request(QUrl(tileUrl(server_.pattern, spot.z, spot.x, spot.y)));
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  QNetworkReply* reply = network_.get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, spot] {
    reply->deleteLater();
    QImage image;
    if (reply->error() == QNetworkReply::NoError) image.loadFromData(reply->readAll());
    if (image.isNull()) emit failed(spot);
    else emit loaded(spot, image);
  });
}

}  // namespace vistrelo
