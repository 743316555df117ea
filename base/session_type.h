#pragma once
// Which kind of desktop session the programs run in, which decides the platform back end.

#include "base/config.h"

namespace vistrelo {

/// Why neither screen nor input is there on a Wayland session, for a person.
inline constexpr const char* waylandCause =
    "this is a Wayland session: its X display shows only X programs, not the desktop; log in to an X11 (Xorg) "
    "session";

/// Whether the desktop is a Wayland session (XDG_SESSION_TYPE or WAYLAND_DISPLAY says so). Its X
/// display, if any, shows only X clients, not the desktop.
[[nodiscard]] bool waylandSession(const Environment& environment = processEnvironment);

}  // namespace vistrelo
