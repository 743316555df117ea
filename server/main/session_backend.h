#pragma once
// Which platform back end serves this session.

#include "server/backend/backend.h"
#include "base/config.h"

namespace vistrelo {

/// The GNOME back end on GNOME Wayland, the X11 back end on X11, and on another Wayland session
/// (whose X display shows only X clients, not the desktop) one that sees no screen and sends no
/// input.
[[nodiscard]] Backend sessionBackend(const Environment& environment);

}  // namespace vistrelo
