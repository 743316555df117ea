#include "server/input/pointer.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(Pointer, MapPointClampsIntoTheDisplay) {
  const Bounds display{100, 50, 200, 100};
  const struct {
    double x, y;
    Point expected;
  } cases[] = {
      {0.5, 0.5, {200, 100}}, {0, 0, {100, 50}}, {1.5, -1, {299, 50}}, {1, 1, {299, 149}},
  };
  for (const auto& c : cases) EXPECT_EQ(mapPoint(c.x, c.y, display), c.expected) << c.x << "," << c.y;
  EXPECT_EQ(mapPoint(0.5, 0.5, {0, 0, 1512, 982}), (Point{756, 491}));
}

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

TEST(Pointer, CursorWantedFollowsTheKindOfCommand) {
  const struct {
    const char* command;
    std::optional<bool> wanted;
  } cases[] = {
      {R"({"t":"click","x":0.5,"y":0.5})", false},
      {R"({"t":"down","x":0})", false},
      {R"({"t":"move","x":true})", false},
      {R"({"t":"rel","dx":1})", true},
      {R"({"t":"edge","e":"top"})", false},
      {R"({"t":"scroll","dy":3})", std::nullopt},
      {R"({"t":"click"})", std::nullopt},
      {R"({"t":"click","y":0.5})", std::nullopt},
      {R"({"t":"move","x":"0.5"})", std::nullopt},
      {R"({"t":"up","x":0.5})", std::nullopt},
      {R"({"t":5})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cursorWanted(nlohmann::json::parse(c.command)), c.wanted) << c.command;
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
