#pragma once
// A still map of the area around a phone with a marker on it. It draws at once with the nearby
// places of the gazetteer on a plain background and lays the tiles over that as they arrive, so
// without tiles (offline, refused, or maps turned off) the row still shows where the phone is.

#include <map>
#include <tuple>

#include <QImage>
#include <QLabel>
#include <QWidget>

#include "app/prompt/gazetteer.h"
#include "app/prompt/map_frame.h"

namespace vistrelo {

class TileLoader;

class MapView : public QWidget {
 public:
  /// Without a loader it asks no server and shows the plain drawing alone.
  MapView(Coordinate at, TileLoader* loader, std::span<const Place> places, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {380, 170}; }
  /// How many tiles are on the map now, of how many that cover it.
  [[nodiscard]] int tilesShown() const { return int(tiles_.size()); }
  [[nodiscard]] int tilesWanted() const { return int(wanted_.size()); }
  /// The places drawn on the plain background.
  [[nodiscard]] const std::vector<Place>& placesShown() const { return nearby_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void request();
  void placeAttribution();
  void paintPlaces(QPainter& painter, const MapFrame& frame) const;

  Coordinate at_;
  TileLoader* loader_;
  std::span<const Place> places_;
  std::vector<Place> nearby_;
  std::map<std::tuple<int, int, int>, QImage> tiles_;
  std::vector<TileSpot> wanted_;
  QLabel* attribution_;
};

}  // namespace vistrelo
