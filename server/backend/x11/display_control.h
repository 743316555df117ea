#pragma once
// The display configuration on X11: DPMS for a sleeping display, XRandR outputs for the other
// displays, and an XRandR monitor as closed-lid mode's virtual display.

#include <memory>

#include "server/capture/screen.h"

namespace vistrelo {

/// The display configuration on the display named by DISPLAY, on a connection of its own.
[[nodiscard]] std::unique_ptr<DisplayControl> makeX11DisplayControl();

}  // namespace vistrelo
