#pragma once
// Which kind of desktop session the programs run in, which decides the platform back end.

#include "base/config.h"

namespace vistrelo {

/// Whether the desktop is a Wayland session (XDG_SESSION_TYPE or WAYLAND_DISPLAY says so). Its X
/// display, if any, shows only X clients, not the desktop.
[[nodiscard]] bool waylandSession(const Environment& environment = processEnvironment);

}  // namespace vistrelo
