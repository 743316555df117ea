#pragma once
// Which of the desktop's top-level windows are the app's own: its windows themselves and the
// window manager's frames around them. A panel that only embeds the app's tray icon is another
// program's window and stays in the picture, icon and all.

#include <vector>

struct _XDisplay;

namespace vistrelo {

/// Whether a child of the root is an app window or a frame around one: the nearest window at or
/// below it that names a class (the client, for a frame) has the app's class.
[[nodiscard]] bool isAppTopLevel(_XDisplay* display, unsigned long window);

/// The root's children that are, bottom to top.
[[nodiscard]] std::vector<unsigned long> appTopLevels(_XDisplay* display);

/// The root's children, bottom to top.
[[nodiscard]] std::vector<unsigned long> topLevels(_XDisplay* display);

}  // namespace vistrelo
