#pragma once
// The X11 back end: every X11 file of this folder behind the one record.

#include "server/backend/backend.h"

namespace vistrelo {

/// The back end on the X display named by DISPLAY.
[[nodiscard]] Backend x11Backend();

}  // namespace vistrelo
