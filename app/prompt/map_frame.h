#pragma once
// The arithmetic of a static web-Mercator map (the XYZ tile scheme): which zoom shows a span of
// degrees, where a coordinate falls, and which 256-pixel tiles cover the view.

#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "base/status_line.h"

namespace vistrelo {

struct TileSpot {
  int z = 0, x = 0, y = 0;
  QRectF rect;  // where the tile goes, in the view's logical pixels
  friend bool operator==(const TileSpot&, const TileSpot&) = default;
};

class MapFrame {
 public:
  /// A view of `size` logical pixels centred on `centre` at a fractional zoom level.
  MapFrame(Coordinate centre, double zoom, QSizeF size);
  /// The zoom at which `spanDegrees` of latitude and of longitude around `centre` both fit.
  [[nodiscard]] static MapFrame showing(Coordinate centre, double spanDegrees, QSizeF size);

  [[nodiscard]] double zoom() const { return zoom_; }
  [[nodiscard]] QPointF project(Coordinate at) const;
  [[nodiscard]] Coordinate unproject(QPointF point) const;
  /// The tiles that cover the view, at the level that gives at least one tile pixel per device
  /// pixel (`pixelRatio` device pixels per logical pixel); columns wrap around the date line.
  [[nodiscard]] std::vector<TileSpot> tiles(double pixelRatio) const;

 private:
  Coordinate centre_;
  double zoom_;
  QSizeF size_;
};

inline constexpr int maxZoom = 19;

/// A tile address from a URL pattern with {z}, {x} and {y}.
[[nodiscard]] QString tileUrl(const QString& pattern, int z, int x, int y);

}  // namespace vistrelo
