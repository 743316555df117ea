#include "app/platform/x11/x11_platform.h"

#include "app/platform/x11/x11_stacking.h"
#include "base/x11/permissions.h"

namespace vistrelo {

Platform x11Platform() { return {.permissions = checkPermissions, .stacking = std::make_shared<X11Stacking>()}; }

}  // namespace vistrelo
