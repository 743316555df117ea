#pragma once
// Whether the session is GNOME on Wayland, which both programs serve through GNOME's compositor:
// the server's back end and the app's platform are chosen by the same answer.

#include <functional>

#include "base/config.h"

namespace vistrelo {

/// Whether XDG_CURRENT_DESKTOP lists GNOME (as "GNOME", "ubuntu:GNOME" or "GNOME-Classic:GNOME").
[[nodiscard]] bool gnomeDesktop(const Environment& environment);

/// Whether the session is GNOME on Wayland: a Wayland session whose desktop says GNOME, or
/// whose compositor answers GNOME's interfaces (asked only when the desktop does not say).
[[nodiscard]] bool gnomeWaylandSession(const Environment& environment, const std::function<bool()>& compositorAnswers);

/// The same, asking the session bus when it must.
[[nodiscard]] bool gnomeWaylandSession(const Environment& environment);

}  // namespace vistrelo
