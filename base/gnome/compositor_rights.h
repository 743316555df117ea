#pragma once
// Whether GNOME's compositor lets this session's programs see the screen and send input: it does
// exactly when its screen cast and remote desktop answer on the session bus, without a dialog.
// The server's back end and the app's panel both ask here, so they report the same.

#include "base/permissions.h"
#include "base/result.h"

namespace vistrelo {

/// Whether the compositor's screen cast and remote desktop both answer, or why not. Each call
/// asks on a connection of its own, and waits at most 2 seconds for each answer.
[[nodiscard]] Result<void> compositorAnswers();

/// Screen and input both present exactly when the compositor's two interfaces answer.
[[nodiscard]] Permissions compositorPermissions();

}  // namespace vistrelo
