#include "app/prompt/map_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vistrelo {

namespace {

constexpr double tileSize = 256;

/// The position in world pixels at zoom 0 (the world is one 256-pixel tile).
QPointF world(Coordinate at) {
  const double lat = std::clamp(at.lat, -85.0511, 85.0511) * std::numbers::pi / 180;
  return {(at.lon + 180) / 360 * tileSize,
          (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2 * tileSize};
}

Coordinate fromWorld(QPointF point) {
  const double n = std::numbers::pi * (1 - 2 * point.y() / tileSize);
  return {std::atan(std::sinh(n)) * 180 / std::numbers::pi, point.x() / tileSize * 360 - 180};
}

}  // namespace

MapFrame::MapFrame(Coordinate centre, double zoom, QSizeF size) : centre_(centre), zoom_(zoom), size_(size) {}

MapFrame MapFrame::showing(Coordinate centre, double spanDegrees, QSizeF size) {
  const double half = spanDegrees / 2;
  const double width0 = spanDegrees / 360 * tileSize;
  // Mercator stretches the north more than the south: the larger half decides.
  const double middle = world(centre).y();
  const double height0 = 2 * std::max(middle - world({centre.lat + half, centre.lon}).y(),
                                      world({centre.lat - half, centre.lon}).y() - middle);
  const double zoom = std::log2(std::min(size.width() / width0, size.height() / height0));
  return {centre, std::clamp(zoom, 0.0, double(maxZoom)), size};
}

QPointF MapFrame::project(Coordinate at) const {
  const double scale = std::exp2(zoom_);
  return (world(at) - world(centre_)) * scale + QPointF(size_.width() / 2, size_.height() / 2);
}

Coordinate MapFrame::unproject(QPointF point) const {
  const double scale = std::exp2(zoom_);
  return fromWorld(world(centre_) + (point - QPointF(size_.width() / 2, size_.height() / 2)) / scale);
}

std::vector<TileSpot> MapFrame::tiles(double pixelRatio) const {
  const int level = std::clamp(int(std::ceil(zoom_ + std::log2(pixelRatio) - 1e-9)), 0, maxZoom);
  const double perTile = tileSize * std::exp2(zoom_ - level);  // logical pixels one tile covers
  const QPointF origin = project(fromWorld({0, 0}));         // the world's top-left corner in the view
  const int count = 1 << level;
  std::vector<TileSpot> spots;
  const int firstX = int(std::floor(-origin.x() / perTile)), lastX = int(std::floor((size_.width() - origin.x()) / perTile));
  const int firstY = std::max(0, int(std::floor(-origin.y() / perTile)));
  const int lastY = std::min(count - 1, int(std::floor((size_.height() - origin.y()) / perTile)));
  for (int y = firstY; y <= lastY; ++y)
    for (int x = firstX; x <= lastX; ++x)
      spots.push_back({level, ((x % count) + count) % count, y,
                       QRectF(origin.x() + x * perTile, origin.y() + y * perTile, perTile, perTile)});
  return spots;
}

QString tileUrl(const QString& pattern, int z, int x, int y) {
  return QString(pattern)
      .replace(QStringLiteral("{z}"), QString::number(z))
      .replace(QStringLiteral("{x}"), QString::number(x))
      .replace(QStringLiteral("{y}"), QString::number(y));
}

}  // namespace vistrelo
