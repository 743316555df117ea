#include "server/input/pointer.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

// Mapping fractions to points and the cursor decisions are the self-test's tables
// (server/input/input_checks.cpp).

TEST(Pointer, PointsAndMovesOnDisplaysOfNoneOrOnePixel) {
  const struct {
    Bounds display;
    Point expected;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0}},          // no display connected
      {{100, 50, 1, 1}, {100, 50}},
      {{100, 50, 0.5, 0.5}, {100, 50}},  // one pixel at twice the desktop scale
  };
  for (const auto& c : cases) {
    for (double fraction : {0.0, 0.5, 1.0, 7.0}) {
      EXPECT_EQ(mapPoint(fraction, fraction, c.display), c.expected) << c.display.width << " at " << fraction;
      EXPECT_EQ(movedWithin({100, 50}, fraction * 1e6, -fraction, c.display), c.expected) << c.display.width;
    }
  }
}

TEST(Pointer, SetCursorPassesOnlyChanges) {
  std::vector<bool> shown;
  Cursor cursor{.showCursor = [&](bool show) { shown.push_back(show); }};
  for (bool show : {false, true, true, false, false, true}) setCursor(cursor, show);
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(cursor.shown);
}

}  // namespace
}  // namespace vistrelo
