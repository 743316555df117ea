#pragma once
// Where the panel pops up: beside the tray icon when the tray says where that is, else at the
// pointer, always whole on the screen.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vistrelo {

/// The panel's top-left corner. `icon` is the tray icon's rectangle, or an empty one when the
/// tray does not tell; `screen` the available area of the screen the icon or pointer is on.
[[nodiscard]] QPoint panelPosition(QSize panel, QRect icon, QPoint pointer, QRect screen);

}  // namespace vistrelo
