#include "app/panel/placement.h"

#include <algorithm>

namespace vistrelo {

namespace {
constexpr int gap = 4;
}

QPoint panelPosition(QSize panel, QRect icon, QPoint pointer, QRect screen) {
  QPoint corner;
  if (icon.isValid() && !icon.isEmpty()) {
    // Below an icon in the top half of the screen, above one in the bottom half; its right
    // edge under the icon's, as menus of a tray open.
    const bool top = icon.center().y() < screen.center().y();
    corner = {icon.right() - panel.width() + 1, top ? icon.bottom() + 1 + gap : icon.top() - gap - panel.height()};
    if (icon.center().x() < screen.center().x()) corner.setX(icon.left());
  } else {
    corner = pointer;
  }
  corner.setX(std::clamp(corner.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - panel.width())));
  corner.setY(std::clamp(corner.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - panel.height())));
  return corner;
}

}  // namespace vistrelo
