#include "app/prompt/tile_loader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>

#include <memory>

#include "base/user_folders.h"

namespace vistrelo {

namespace {

constexpr qint64 cacheBytes = 50 * 1024 * 1024;
constexpr qint64 forgetEverySeconds = 60 * 60;
constexpr qint64 readAhead = 64 * 1024;

/// The tile server's usage policy asks every client to name itself.
QByteArray userAgent() { return QByteArrayLiteral("Vistrelo/" VISTRELO_VERSION " (pairing prompt map)"); }

}  // namespace

TileServer tileServer() {
  QSettings settings(QStringLiteral("Vistrelo"), QStringLiteral("Vistrelo"));
  return {settings.value(QStringLiteral("mapTiles"), QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png")).toString(),
          settings.value(QStringLiteral("mapAttribution"), QStringLiteral("© OpenStreetMap contributors")).toString()};
}

QString tileCacheFolder() { return QString::fromStdString((userFolders(processEnvironment).cache / "tiles").string()); }

TileLoader::TileLoader(TileServer server, const QString& cacheFolder, TileLimits limits, QObject* parent)
    : QObject(parent), server_(std::move(server)), limits_(limits), cacheFolder_(cacheFolder) {
  auto* cache = new QNetworkDiskCache(&network_);
  cache->setCacheDirectory(cacheFolder);
  cache->setMaximumCacheSize(cacheBytes);
  network_.setCache(cache);
}

void TileLoader::forgetOld() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (forgotAt_.isValid() && forgotAt_.secsTo(now) < forgetEverySeconds) return;
  forgotAt_ = now;
  // The disk cache writes each entry once, when it stores it, so a file's time is its age; the
  // cache finds a removed file missing and asks the server again.
  const QDateTime oldest = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(limits_.kept).count());
  QDirIterator entries(cacheFolder_, QDir::Files, QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    const QFileInfo entry(entries.next());
    if (entry.lastModified() < oldest) QFile::remove(entry.filePath());
  }
}

void TileLoader::fetch(const TileSpot& spot) {
  if (!cacheFolder_.isEmpty()) forgetOld();
  QNetworkRequest request(QUrl(tileUrl(server_.pattern, spot.z, spot.x, spot.y)));
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  QNetworkReply* reply = network_.get(request);
  // Qt's own transfer timeout starts again with every byte, so a server that trickles would
  // hold the tile for ever: the deadline counts from the request. Both end in finished().
  QTimer::singleShot(limits_.deadline, reply, &QNetworkReply::abort);
  // Qt's network thread reads ahead as far as the reply's buffer allows, which is without
  // limit unless set: with a small buffer, drained here, no more than the limit is ever held.
  reply->setReadBufferSize(readAhead);
  const qint64 most = limits_.bytes;
  auto body = std::make_shared<QByteArray>();
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, most] {
    if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > most) reply->abort();
  });
  connect(reply, &QNetworkReply::readyRead, reply, [reply, most, body] {
    body->append(reply->readAll());
    if (body->size() > most) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, spot, body] {
    reply->deleteLater();
    QImage image;
    if (reply->error() == QNetworkReply::NoError) image.loadFromData(*body + reply->readAll());
    if (image.isNull()) emit failed(spot);
    else emit loaded(spot, image);
  });
}

}  // namespace vistrelo
