#pragma once
// The back end of a session whose desktop the server cannot reach (a Wayland session, until its
// back end comes): it sees no screen and sends no input, and says why.

#include "server/backend/backend.h"

namespace vistrelo {

[[nodiscard]] Backend noDesktopBackend();

}  // namespace vistrelo
