#pragma once
// The real seams of Host on a Linux desktop.

#include "app/host/host_services.h"

namespace vistrelo {

/// Everything but the curtain, which needs the GUI and comes from app/curtain.
[[nodiscard]] HostServices systemServices();

}  // namespace vistrelo
