#include "server/backend/gnome/pointer_origin.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrelo {
namespace {

struct Step {
  bool ours;  // sent by us, or seen in the stream
  Point at;
  bool local = false;  // for a position seen: what the watcher makes of it
};

TEST(PointerOrigin, PositionsNoMoveOfOursAskedForAreLocalUse) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the first position shown is nobody's", {{false, {5, 5}}}},
      {"a move of ours", {{false, {5, 5}}, {true, {100, 50}}, {false, {100, 50}}}},
      {"ours rounded to whole pixels", {{false, {5, 5}}, {true, {100.5, 49.5}}, {false, {101, 49}}}},
      {"ours shown late, behind newer ones",
       {{false, {5, 5}}, {true, {10, 10}}, {true, {20, 20}}, {true, {30, 30}}, {false, {10, 10}}, {false, {30, 30}}}},
      {"someone else's", {{false, {5, 5}}, {true, {100, 50}}, {false, {100, 50}}, {false, {140, 80}, true}}},
      {"shown again after someone else's", {{false, {5, 5}}, {false, {140, 80}, true}, {false, {140, 80}}}},
      {"two pixels from ours", {{false, {5, 5}}, {true, {100, 50}}, {false, {102, 50}, true}}},
      {"nothing of ours yet", {{false, {5, 5}}, {false, {6, 5}, true}}},
  };
  for (const auto& c : cases) {
    PointerOrigin origin;
    for (const auto& step : c.steps) {
      if (step.ours) {
        origin.sent(step.at);
      } else {
        EXPECT_EQ(origin.movedLocally(step.at), step.local) << c.name << " at " << step.at.x << ", " << step.at.y;
      }
    }
  }
}

// Only the last sixteen moves are remembered: pictures are never that far behind.
TEST(PointerOrigin, AMoveOfOursLongAgoIsForgotten) {
  PointerOrigin origin;
  EXPECT_FALSE(origin.movedLocally({0, 0}));
  origin.sent({500, 500});
  for (int move = 1; move <= 16; ++move) origin.sent({double(move * 10), 0});
  EXPECT_TRUE(origin.movedLocally({500, 500}));
  EXPECT_FALSE(origin.movedLocally({160, 0}));
}

}  // namespace
}  // namespace vistrelo
