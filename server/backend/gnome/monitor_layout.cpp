#include "server/backend/gnome/monitor_layout.h"

#include <algorithm>
#include <utility>

#include "server/capture/closed_lid.h"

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

int otherActiveMonitors(const MonitorLayout& layout) {
  int count = 0;
  for (const auto& logical : layout.logical) {
    for (const auto& connector : logical.connectors) {
      const auto* monitor = monitorOf(layout, connector);
      if (monitor && !monitor->builtIn && monitor->vendor != madeUpVendor) ++count;
    }
  }
  return count;
}

std::optional<std::string> virtualDisplayMonitor(const MonitorLayout& layout) {
  for (const auto& monitor : layout.monitors) {
    const auto* mode = currentMode(monitor);
    if (monitor.vendor == madeUpVendor && monitor.product == screenCastProduct && mode &&
        mode->width == virtualDisplayWidth && mode->height == virtualDisplayHeight)
      return monitor.connector;
  }
  return std::nullopt;
}

std::optional<MonitorLayout> rescaled(const MonitorLayout& layout, const std::string& connector, double scale) {
  const auto* monitor = monitorOf(layout, connector);
  const auto* mode = monitor ? currentMode(*monitor) : nullptr;
  if (!mode || std::ranges::find(mode->scales, scale) == mode->scales.end()) return std::nullopt;
  auto shows = [&connector](const LogicalMonitor& logical) { return std::ranges::count(logical.connectors, connector) > 0; };
  auto changed = layout;
  auto logical = std::ranges::find_if(changed.logical, shows);
  if (logical == changed.logical.end() || logical->scale == scale) return std::nullopt;
  logical->scale = scale;
  return changed;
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
