#pragma once
// Which platform serves the app in this session.

#include <optional>
#include <string>

#include "app/platform/platform.h"
#include "base/config.h"

namespace vistrelo {

/// The choice the server makes of its back end: GNOME's compositor on GNOME's Wayland session,
/// none on another Wayland session (whose X display shows only X programs, not the desktop),
/// else X11.
[[nodiscard]] Platform sessionPlatform(const Environment& environment);

/// The Qt platform to start Qt on, where the session wants one that Qt would not take by itself:
/// on GNOME's Wayland session XWayland, else Wayland itself where no X display is there. None
/// elsewhere, and where the user chose one (QT_QPA_PLATFORM).
[[nodiscard]] std::optional<std::string> qtPlatformFor(const Environment& environment);

}  // namespace vistrelo
