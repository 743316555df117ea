#pragma once
// What GNOME's compositor offers on the session bus, asked each time on a short connection.

#include <optional>
#include <string>

#include "server/backend/backend.h"
#include "base/config.h"

namespace vistrelo {

/// Whether XDG_CURRENT_DESKTOP lists GNOME (as "GNOME", "ubuntu:GNOME" or "GNOME-Classic:GNOME").
[[nodiscard]] bool gnomeDesktop(const Environment& environment);

/// Why the compositor's screen cast or remote desktop does not answer; none when both do.
[[nodiscard]] std::optional<std::string> compositorProblem();

/// Screen and input both present exactly when the compositor's two interfaces answer.
[[nodiscard]] Permissions compositorPermissions();

/// Whether the compositor has powered its monitors down (its power-save mode is not "on").
[[nodiscard]] bool monitorsAsleep();

}  // namespace vistrelo
