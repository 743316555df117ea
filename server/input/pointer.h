#pragma once
// Where the phone points, and whether the stream shows the pointer.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "server/input/events.h"

namespace vistrelo {

/// Fractions of a display (0 to 1, clamped) to the point inside it; 1 is the last point.
[[nodiscard]] Point mapPoint(double x, double y, const Bounds& display);

/// The point dx, dy away from a point, each coordinate clamped into the display.
[[nodiscard]] Point movedWithin(Point from, double dx, double dy, const Bounds& display);

/// Whether a command asks for the pointer to be shown (true) or hidden (false) in the stream,
/// or none to leave it as it is. Tapping at positions hides it, trackpad-like driving shows it.
[[nodiscard]] std::optional<bool> cursorWanted(const nlohmann::json& command);

/// Whether the stream shows the pointer. Touched only on q.
struct Cursor {
  bool shown = false;
  /// Passes the setting to the current capturer, if any; not waited for.
  std::function<void(bool)> showCursor;
};

/// Changes the stream's pointer setting; only a change reaches the capturer. Runs on q.
void setCursor(Cursor& cursor, bool show);

}  // namespace vistrelo
