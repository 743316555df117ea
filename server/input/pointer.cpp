#include "server/input/pointer.h"

#include <algorithm>

#include "server/input/json_fields.h"

namespace vistrelo {

Point mapPoint(double x, double y, const Bounds& display) {
  double px = std::clamp(x, 0.0, 1.0) * display.width + display.x;
  double py = std::clamp(y, 0.0, 1.0) * display.height + display.y;
  return display.nearest({px, py});
}

Point movedWithin(Point from, double dx, double dy, const Bounds& display) {
  return display.nearest({from.x + dx, from.y + dy});
}

std::optional<bool> cursorWanted(const nlohmann::json& command) {
  auto type = stringField(command, "t");
  if (!type) return std::nullopt;
  if (*type == "rel") return true;
  if (*type == "edge") return false;
  if ((*type == "click" || *type == "down" || *type == "move") && numberField(command, "x")) return false;
  return std::nullopt;
}

void setCursor(Cursor& cursor, bool show) {
  if (cursor.shown == show) return;
  cursor.shown = show;
  if (cursor.showCursor) cursor.showCursor(show);
}

}  // namespace vistrelo
