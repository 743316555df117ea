#pragma once
// Whether the X display lets the server see the screen and send input.

#include "base/permissions.h"

namespace vistrelo {

/// Asks the display named by DISPLAY: screen when it can be opened and read, input when it has
/// the XTEST extension. On a Wayland session the X display shows only X clients: callers ask
/// waylandSession (base/session_type.h) first.
[[nodiscard]] Permissions checkPermissions();

}  // namespace vistrelo
