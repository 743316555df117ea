#pragma once
// Map tiles from an XYZ tile server over HTTP, kept in a disk cache so that a prompt for the
// same area asks the server nothing.

#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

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

class TileLoader : public QObject {
  Q_OBJECT
 public:
  TileLoader(TileServer server, const QString& cacheFolder, QObject* parent = nullptr);
  [[nodiscard]] const TileServer& server() const { return server_; }
  void fetch(const TileSpot& spot);

 signals:
  void loaded(vistrelo::TileSpot spot, QImage image);
  void failed(vistrelo::TileSpot spot);

 private:
  TileServer server_;
  QNetworkAccessManager network_;
};

}  // namespace vistrelo
