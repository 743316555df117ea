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

TEST(ClosedLid, SleepDisabledReader) {
  EXPECT_TRUE(sleepDisabled(" SleepDisabled\t\t1\n sleep 1"));
  EXPECT_FALSE(sleepDisabled(" SleepDisabled\t\t0"));
  EXPECT_FALSE(sleepDisabled(" sleep 1"));
  EXPECT_FALSE(sleepDisabled("SleepDisabled 1 extra"));
  EXPECT_FALSE(sleepDisabled("SleepDisabled"));
  EXPECT_TRUE(sleepDisabled("\n\nSleepDisabled 1\n\n"));
  EXPECT_FALSE(sleepDisabled(""));
}

TEST(ClosedLid, BuiltInPanels) {
  for (auto name : {"eDP-1", "eDP1", "LVDS-1", "DSI-1"}) EXPECT_TRUE(isBuiltIn(name)) << name;
  for (auto name : {"HDMI-1", "DP-1", "VGA-0", "screen", ""}) EXPECT_FALSE(isBuiltIn(name)) << name;
}

}  // namespace
}  // namespace vistrelo
