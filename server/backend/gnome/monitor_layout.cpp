#include "server/backend/gnome/monitor_layout.h"

#include <algorithm>
#include <utility>


namespace vistrelo {
namespace {

const Monitor* monitorOf(const MonitorLayout& layout, const std::string& connector) {
  auto found = std::ranges::find(layout.monitors, connector, &Monitor::connector);
  return found != layout.monitors.end() ? &*found : nullptr;
}

const MonitorMode* currentMode(const Monitor& monitor) {
  auto found = std::ranges::find_if(monitor.modes, &MonitorMode::current);
  return found != monitor.modes.end() ? &*found : nullptr;
}

}  // namespace

std::optional<Display> primaryDisplay(const MonitorLayout& layout) {
  auto primary = std::ranges::find_if(layout.logical, &LogicalMonitor::primary);
  if (primary == layout.logical.end() || primary->connectors.empty() || primary->scale <= 0) return std::nullopt;
  // Mirrored monitors of one logical monitor show the same; the first one's mode stands for all.
  const auto* monitor = monitorOf(layout, primary->connectors.front());
  const auto* mode = monitor ? currentMode(*monitor) : nullptr;
  if (!mode) return std::nullopt;
  int width = mode->width, height = mode->height;
  if (primary->transform % 2 == 1) std::swap(width, height);
  return inPoints(1, {primary->x, primary->y, width, height}, primary->scale);
}

std::optional<std::string> primaryChange(const std::optional<Display>& before, const std::optional<Display>& after) {
  if (!before || !after) {
    if (before.has_value() == after.has_value()) return std::nullopt;
    return "the primary monitor changed";
  }
  // Another monitor made primary lies elsewhere on the desktop, as a rule.
  const auto &was = before->pixels, &is = after->pixels;
  bool samePixels = was.x == is.x && was.y == is.y && was.width == is.width && was.height == is.height;
  bool samePoints = before->width == after->width && before->height == after->height;
  if (samePixels && samePoints) return std::nullopt;
  if (samePixels) return "the desktop scale changed";
  return "the primary monitor changed";
}

}  // namespace vistrelo
