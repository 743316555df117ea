#pragma once
// Map tiles from an XYZ tile server over HTTP, kept in a disk cache so that a prompt for the
// same area asks the server nothing. A tile's address is the area around the phone that asks to
// pair, so the server learns it, and the cache keeps it: tiles are kept 30 days, not for ever.

#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <chrono>

#include "app/prompt/map_frame.h"

namespace vistrelo {

/// Where tiles come from and the credit their data asks for. The settings "mapTiles" (a URL
/// pattern with {z}, {x} and {y}) and "mapAttribution" override OpenStreetMap's standard server.
struct TileServer {
  QString pattern;
  QString attribution;
};
[[nodiscard]] TileServer tileServer();

/// The tile cache's folder: $XDG_CACHE_HOME/vistrelo/tiles (~/.cache when unset).
[[nodiscard]] QString tileCacheFolder();

/// What one tile may cost: a server that sends an endless or a slow answer gives up no more.
struct TileLimits {
  qint64 bytes = 512 * 1024;                   // a real tile is some 10 to 50 KB
  std::chrono::milliseconds deadline{10000};  // from the request to the last byte
  std::chrono::hours kept{30 * 24};           // in the cache, from when it was stored
};

class TileLoader : public QObject {
  Q_OBJECT
 public:
  TileLoader(TileServer server, const QString& cacheFolder, TileLimits limits = {}, QObject* parent = nullptr);
  [[nodiscard]] const TileServer& server() const { return server_; }
  void fetch(const TileSpot& spot);

 signals:
  void loaded(vistrelo::TileSpot spot, QImage image);
  void failed(vistrelo::TileSpot spot);

 private:
  /// Takes the tiles stored longer ago than they may be kept out of the cache, at most hourly.
  void forgetOld();

  TileServer server_;
  TileLimits limits_;
  QString cacheFolder_;
  QNetworkAccessManager network_;
  QDateTime forgotAt_;
};

}  // namespace vistrelo
