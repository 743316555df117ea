#pragma once
// The platform of a session whose desktop the app cannot reach (a Wayland session, until its
// back end comes): the server sees no screen and sends no input there, and the app's windows
// stand wherever the window manager puts them.

#include "app/platform/platform.h"

namespace vistrelo {

[[nodiscard]] Platform noDesktopPlatform();

}  // namespace vistrelo
