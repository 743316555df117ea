#pragma once
// Which platform serves the app in this session.

#include "app/platform/platform.h"
#include "base/config.h"

namespace vistrelo {

/// The X11 platform, or on a Wayland session (whose X display shows only X programs, not the
/// desktop) the one without a desktop: the choice the server makes of its back end.
[[nodiscard]] Platform sessionPlatform(const Environment& environment);

}  // namespace vistrelo
