#pragma once
// Which platform back end serves this session.

#include "server/backend/backend.h"
#include "base/config.h"

namespace vistrelo {

/// The X11 back end, or on a Wayland session (whose X display shows only X clients, not the
/// desktop) one that sees no screen and sends no input, until the GNOME back end comes.
[[nodiscard]] Backend sessionBackend(const Environment& environment);

}  // namespace vistrelo
