#pragma once
// The compositor's monitors as its display configuration describes them (GetCurrentState of
// org.gnome.Mutter.DisplayConfig), and what capture asks of them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/capture/sizing.h"

namespace vistrelo {

struct MonitorMode {
  std::string id;
  int width = 0;  // in pixels
  int height = 0;
  bool current = false;
  std::vector<double> scales;  // the ones mutter offers for it
};

struct Monitor {
  std::string connector;
  std::string vendor;
  std::string product;
  bool builtIn = false;
  std::vector<MonitorMode> modes;
};

/// Monitors showing one area of the desktop, at one scale.
struct LogicalMonitor {
  int x = 0;
  int y = 0;
  double scale = 1;
  std::uint32_t transform = 0;  // a quarter turn for each of 1 and 3, and so on, as mutter numbers them
  bool primary = false;
  std::vector<std::string> connectors;
};

struct MonitorLayout {
  std::vector<Monitor> monitors;
  std::vector<LogicalMonitor> logical;
  std::uint32_t serial = 0;  // a change names the layout it changes
};

/// The vendor mutter names on every monitor it makes up itself: the screen cast's virtual
/// monitors, and a headless session's.
inline constexpr const char* madeUpVendor = "MetaVendor";
/// Its product name for the virtual monitors of screen casts.
inline constexpr const char* screenCastProduct = "Virtual remote monitor";

/// The primary monitor as the screen cast records it: its pixels are its mode's, turned as the
/// monitor is, and its points those divided by its scale, whichever layout mode mutter is in.
/// None without a primary monitor showing a mode.
[[nodiscard]] std::optional<Display> primaryDisplay(const MonitorLayout& layout);

/// Active monitors that someone at the computer could look at: neither built in nor made up by
/// the compositor.
[[nodiscard]] int otherActiveMonitors(const MonitorLayout& layout);

/// The connector of the virtual monitor of closed-lid mode: mutter's name for the monitors it
/// makes for screen casts, at the virtual display's size. None while there is none.
[[nodiscard]] std::optional<std::string> virtualDisplayMonitor(const MonitorLayout& layout);

/// The layout with one monitor at another scale; none when it already has it, shows no mode
/// there, or its mode does not offer that scale.
[[nodiscard]] std::optional<MonitorLayout> rescaled(const MonitorLayout& layout, const std::string& connector,
                                                    double scale);

/// Why a grab sized for the primary display before must start anew now; none while it stays.
[[nodiscard]] std::optional<std::string> primaryChange(const std::optional<Display>& before,
                                                       const std::optional<Display>& after);

}  // namespace vistrelo
