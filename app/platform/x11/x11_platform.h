#pragma once
// The app's platform on an X11 session: the server's X11 permission check and the window layers.

#include "app/platform/platform.h"

namespace vistrelo {

/// On the X display named by DISPLAY.
[[nodiscard]] Platform x11Platform();

}  // namespace vistrelo
