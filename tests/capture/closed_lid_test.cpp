#include "server/capture/closed_lid.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(ClosedLid, DecisionRule) {
  EXPECT_FALSE(wantVirtualDisplay(false, 0));
  EXPECT_FALSE(wantVirtualDisplay(false, 2));
  EXPECT_TRUE(wantVirtualDisplay(true, 0));
  EXPECT_FALSE(wantVirtualDisplay(true, 1));
  EXPECT_FALSE(wantVirtualDisplay(true, 3));
}

TEST(ClosedLid, BuiltInPanels) {
  for (auto name : {"eDP-1", "eDP1", "LVDS-1", "DSI-1"}) EXPECT_TRUE(isBuiltIn(name)) << name;
  for (auto name : {"HDMI-1", "DP-1", "VGA-0", "screen", ""}) EXPECT_FALSE(isBuiltIn(name)) << name;
}

}  // namespace
}  // namespace vistrelo
