#pragma once
// The GNOME Wayland back end: every file of this folder behind the one record.

#include <functional>

#include "server/backend/backend.h"
#include "base/config.h"

namespace vistrelo {

/// Whether the session is GNOME on Wayland: a Wayland session whose desktop says GNOME, or
/// whose compositor answers GNOME's interfaces (asked only when the desktop does not say).
[[nodiscard]] bool gnomeWaylandSession(const Environment& environment, const std::function<bool()>& compositorAnswers);

/// The same, asking the session bus when it must.
[[nodiscard]] bool gnomeWaylandSession(const Environment& environment);

/// The back end on the session bus's GNOME compositor.
[[nodiscard]] Backend gnomeBackend();

}  // namespace vistrelo
