#include "app/panel/placement.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(Placement, BesideTheIconOrAtThePointerAlwaysOnScreen) {
  const QRect screen(0, 0, 1600, 900);
  const QSize panel(320, 600);
  const struct {
    const char* what;
    QRect icon;
    QPoint pointer;
    QPoint corner;
  } cases[] = {
      {"icon top right", {1570, 0, 24, 24}, {}, {1594 - 320, 24 + 4}},
      {"icon bottom right", {1570, 876, 24, 24}, {}, {1594 - 320, 876 - 4 - 600}},
      {"icon top left", {10, 0, 24, 24}, {}, {10, 28}},
      {"no icon: at the pointer", {}, {500, 100}, {500, 100}},
      {"pointer near the right edge", {}, {1500, 100}, {1280, 100}},
      {"pointer near the bottom", {}, {500, 800}, {500, 300}},
  };
  for (const auto& c : cases) EXPECT_EQ(panelPosition(panel, c.icon, c.pointer, screen), c.corner) << c.what;
}

TEST(Placement, TallerThanTheScreenStartsAtItsTop) {
  EXPECT_EQ(panelPosition({320, 1000}, {}, {100, 100}, {0, 0, 1600, 900}), QPoint(100, 0));
}

}  // namespace
}  // namespace vistrelo
