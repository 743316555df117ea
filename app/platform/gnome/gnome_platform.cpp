#include "app/platform/gnome/gnome_platform.h"

#include "app/platform/x11/x11_stacking.h"
#include "base/gnome/compositor_rights.h"

namespace vistrelo {

// The X11 layers do nothing where Qt runs on Wayland itself.
Platform gnomePlatform() { return {.permissions = compositorPermissions, .stacking = std::make_shared<X11Stacking>()}; }

}  // namespace vistrelo
