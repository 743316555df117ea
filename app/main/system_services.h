#pragma once
// The real seams of Host on a Linux desktop.

#include "app/host/host_services.h"
#include "app/platform/platform.h"

namespace vistrelo {

/// Everything but the curtain, which needs the GUI and comes from app/curtain; the permission
/// check is the platform's.
[[nodiscard]] HostServices systemServices(const Platform& platform);

}  // namespace vistrelo
