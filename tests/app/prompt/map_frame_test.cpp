#include "app/prompt/map_frame.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(MapFrame, ShowsTheSpanAroundTheCentre) {
  const QSizeF size(380, 170);
  for (Coordinate centre : {Coordinate{48.2, 16.37}, Coordinate{0, 0}, Coordinate{-33.9, 151.2}, Coordinate{64.1, -21.9}}) {
    const MapFrame frame = MapFrame::showing(centre, 0.05, size);
    const QPointF middle = frame.project(centre);
    EXPECT_NEAR(middle.x(), 190, 1e-6);
    EXPECT_NEAR(middle.y(), 85, 1e-6);
    // The whole span fits, and one of its sides fills the view.
    const QPointF northWest = frame.project({centre.lat + 0.025, centre.lon - 0.025});
    const QPointF southEast = frame.project({centre.lat - 0.025, centre.lon + 0.025});
    EXPECT_GE(northWest.x(), -1e-6);
    EXPECT_GE(northWest.y(), -1e-6);
    EXPECT_LE(southEast.x(), 380 + 1e-6);
    EXPECT_LE(southEast.y(), 170 + 1e-6);
    EXPECT_TRUE(std::abs(northWest.y()) < 1e-6 || std::abs(northWest.x()) < 1e-6 ||
                std::abs(southEast.y() - 170) < 1e-6 || std::abs(southEast.x() - 380) < 1e-6);
  }
}

TEST(MapFrame, UnprojectUndoesProject) {
  const MapFrame frame = MapFrame::showing({48.2, 16.37}, 0.05, {380, 170});
  const Coordinate back = frame.unproject(frame.project({48.21, 16.36}));
  EXPECT_NEAR(back.lat, 48.21, 1e-9);
  EXPECT_NEAR(back.lon, 16.36, 1e-9);
}

TEST(MapFrame, TilesCoverTheViewAtTheScreensDensity) {
  const MapFrame frame = MapFrame::showing({48.2, 16.37}, 0.05, {380, 170});
  for (double ratio : {1.0, 2.0}) {
    const auto tiles = frame.tiles(ratio);
    ASSERT_FALSE(tiles.empty());
    const int level = tiles.front().z;
    EXPECT_EQ(level, int(std::ceil(frame.zoom() + std::log2(ratio))));
    QRectF covered;
    for (const auto& tile : tiles) {
      EXPECT_EQ(tile.z, level);
      // Never stretched past its own pixels, never shrunk to less than half.
      EXPECT_LE(tile.rect.width() * ratio, 256 + 1e-6);
      EXPECT_GT(tile.rect.width() * ratio, 128);
      covered |= tile.rect;
    }
    EXPECT_TRUE(covered.contains(QRectF(0, 0, 380, 170)));
  }
}

TEST(MapFrame, TileColumnsWrapAtTheDateLine) {
  const MapFrame frame = MapFrame::showing({0, 179.99}, 0.05, {380, 170});
  const auto tiles = frame.tiles(1);
  const int count = 1 << tiles.front().z;
  bool east = false, west = false;
  for (const auto& tile : tiles) {
    EXPECT_GE(tile.x, 0);
    EXPECT_LT(tile.x, count);
    east |= tile.x == count - 1;
    west |= tile.x == 0;
  }
  EXPECT_TRUE(east && west);
}

TEST(MapFrame, TileAddresses) {
  EXPECT_EQ(tileUrl("https://tile.example/{z}/{x}/{y}.png", 13, 4468, 2839).toStdString(),
            "https://tile.example/13/4468/2839.png");
}

}  // namespace
}  // namespace vistrelo
