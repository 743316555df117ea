#include "server/backend/gnome/monitor_layout.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

Monitor monitor(std::string connector, int width, int height, bool builtIn = false, std::string vendor = "Dell") {
  return {.connector = std::move(connector),
          .vendor = std::move(vendor),
          .builtIn = builtIn,
          .modes = {{.id = "other", .width = 640, .height = 480}, {.id = "now", .width = width, .height = height, .current = true}}};
}

LogicalMonitor logical(std::string connector, double scale, bool primary, int x = 0, std::uint32_t transform = 0) {
  return {.x = x, .scale = scale, .transform = transform, .primary = primary, .connectors = {std::move(connector)}};
}

// The stream is the primary monitor's current mode in pixels, its size in points that divided
// by the monitor's scale; a monitor turned a quarter is taller than wide.
TEST(MonitorLayout, ThePrimaryMonitorInPixelsAndPoints) {
  const struct {
    const char* name;
    MonitorLayout layout;
    std::optional<Display> display;
  } cases[] = {
      {"one at 1x", {{monitor("Meta-0", 1600, 900)}, {logical("Meta-0", 1, true)}}, inPoints(1, {0, 0, 1600, 900}, 1)},
      {"one at 2x", {{monitor("eDP-1", 3200, 1800, true)}, {logical("eDP-1", 2, true)}}, inPoints(1, {0, 0, 3200, 1800}, 2)},
      {"fractional", {{monitor("eDP-1", 2880, 1800, true)}, {logical("eDP-1", 1.5, true)}}, inPoints(1, {0, 0, 2880, 1800}, 1.5)},
      {"the primary of two",
       {{monitor("eDP-1", 3200, 1800, true), monitor("HDMI-1", 1920, 1080)},
        {logical("eDP-1", 2, false), logical("HDMI-1", 1, true, 1600)}},
       inPoints(1, {1600, 0, 1920, 1080}, 1)},
      {"turned a quarter", {{monitor("DP-1", 1920, 1080)}, {logical("DP-1", 1, true, 0, 1)}}, inPoints(1, {0, 0, 1080, 1920}, 1)},
      {"turned a half", {{monitor("DP-1", 1920, 1080)}, {logical("DP-1", 1, true, 0, 2)}}, inPoints(1, {0, 0, 1920, 1080}, 1)},
      {"no primary", {{monitor("DP-1", 1920, 1080)}, {logical("DP-1", 1, false)}}, std::nullopt},
      {"a primary of an unknown monitor", {{monitor("DP-1", 1920, 1080)}, {logical("DP-2", 1, true)}}, std::nullopt},
      {"no monitors", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto display = primaryDisplay(c.layout);
    ASSERT_EQ(display.has_value(), c.display.has_value()) << c.name;
    if (!display) continue;
    EXPECT_EQ(display->pixels.x, c.display->pixels.x) << c.name;
    EXPECT_EQ(display->pixels.width, c.display->pixels.width) << c.name;
    EXPECT_EQ(display->pixels.height, c.display->pixels.height) << c.name;
    EXPECT_EQ(display->width, c.display->width) << c.name;
    EXPECT_EQ(display->height, c.display->height) << c.name;
  }
  EXPECT_EQ(primaryDisplay({{monitor("eDP-1", 3200, 1800, true)}, {logical("eDP-1", 2, true)}})->width, 1600);
}

// Closed-lid mode looks for a display someone could see the desktop on: the laptop's own panel
// and the monitors mutter makes up (its virtual ones, a headless session's) are none.
TEST(MonitorLayout, OtherActiveMonitors) {
  const struct {
    const char* name;
    MonitorLayout layout;
    int others;
  } cases[] = {
      {"the built-in panel", {{monitor("eDP-1", 3200, 1800, true)}, {logical("eDP-1", 2, true)}}, 0},
      {"an external one",
       {{monitor("eDP-1", 3200, 1800, true), monitor("HDMI-1", 1920, 1080)},
        {logical("eDP-1", 2, true), logical("HDMI-1", 1, false)}},
       1},
      {"an external one switched off",
       {{monitor("eDP-1", 3200, 1800, true), monitor("HDMI-1", 1920, 1080)}, {logical("eDP-1", 2, true)}},
       0},
      {"virtual ones",
       {{monitor("Meta-0", 1600, 900, false, madeUpVendor), monitor("Meta-1", 3024, 1964, false, madeUpVendor)},
        {logical("Meta-0", 1, true), logical("Meta-1", 2, false)}},
       0},
      {"two mirrored", {{monitor("DP-1", 1920, 1080), monitor("DP-2", 1920, 1080)}, {{.primary = true, .connectors = {"DP-1", "DP-2"}}}}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(otherActiveMonitors(c.layout), c.others) << c.name;
}

// Closed-lid mode's monitor is the screen cast's virtual one at the virtual display's size, drawn
// at the scale of 2 when its mode offers it.
TEST(MonitorLayout, TheVirtualDisplaysMonitorAtItsScale) {
  auto cast = monitor("Meta-1", 3024, 1964, false, madeUpVendor);
  cast.product = screenCastProduct;
  cast.modes.back().scales = {1, 2};
  auto headless = monitor("Meta-0", 3024, 1964, false, madeUpVendor);
  auto other = cast;
  other.connector = "Meta-2";
  other.modes.back().width = 1920;
  MonitorLayout layout{{headless, other, cast}, {logical("Meta-0", 1, true), logical("Meta-2", 1, false), logical("Meta-1", 1, false, 1600)}, 7};
  EXPECT_EQ(virtualDisplayMonitor(layout), "Meta-1");
  EXPECT_EQ(virtualDisplayMonitor({{headless}, {logical("Meta-0", 1, true)}}), std::nullopt);

  auto changed = rescaled(layout, "Meta-1", 2);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->serial, 7u);
  EXPECT_EQ(changed->logical[2].scale, 2);
  EXPECT_EQ(changed->logical[2].x, 1600);
  EXPECT_EQ(changed->logical[0].scale, 1) << "the others as they are";
  EXPECT_FALSE(rescaled(*changed, "Meta-1", 2)) << "already at it";
  EXPECT_FALSE(rescaled(layout, "Meta-1", 3)) << "not offered";
  EXPECT_FALSE(rescaled(layout, "Meta-9", 2)) << "no such monitor";
  EXPECT_FALSE(rescaled({{cast}, {}}, "Meta-1", 2)) << "not shown";
}

// A grab ends when the primary display it was sized for changes, and says how.
TEST(MonitorLayout, ChangesThatEndTheGrab) {
  auto at1x = inPoints(1, {0, 0, 2400, 1350}, 1);
  auto at2x = inPoints(1, {0, 0, 2400, 1350}, 2);
  auto moved = inPoints(1, {1600, 0, 2400, 1350}, 1);
  auto bigger = inPoints(1, {0, 0, 2560, 1440}, 1);
  const struct {
    const char* name;
    std::optional<Display> before, after;
    std::optional<std::string> why;
  } cases[] = {
      {"nothing", at1x, at1x, std::nullopt},
      {"the scale", at1x, at2x, "the desktop scale changed"},
      {"the mode", at1x, bigger, "the primary monitor changed"},
      {"another monitor", at1x, moved, "the primary monitor changed"},
      {"none any more", at1x, std::nullopt, "the primary monitor changed"},
      {"one at last", std::nullopt, at1x, "the primary monitor changed"},
      {"still none", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(primaryChange(c.before, c.after), c.why) << c.name;
}

}  // namespace
}  // namespace vistrelo
