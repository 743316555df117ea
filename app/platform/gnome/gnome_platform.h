#pragma once
// The app's platform on GNOME's Wayland session. The rights are the compositor's, asked on the
// session bus as the server's back end asks them, never XWayland's, whose XTEST sends input to
// X programs whatever the compositor allows. The app's windows are X windows on XWayland (the
// app asks Qt for that, see app/main/session_platform.h), since mutter keeps to the X rules for
// them: the pairing prompt stays above the other windows, takes no keyboard, and stays out of
// the task bar and the window list. A Wayland window can ask none of that: where Qt runs on
// Wayland itself, the compositor places and stacks the app's windows as any other, and raises
// and focuses the prompt as it does every new window.

#include "app/platform/platform.h"

namespace vistrelo {

/// Once Qt runs.
[[nodiscard]] Platform gnomePlatform();

}  // namespace vistrelo
