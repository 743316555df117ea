#include "app/main/session_platform.h"

#include "app/platform/gnome/gnome_platform.h"
#include "app/platform/none/no_desktop.h"
#include "app/platform/x11/x11_platform.h"
#include "base/gnome/gnome_session.h"
#include "base/session_type.h"

namespace vistrelo {

Platform sessionPlatform(const Environment& environment) {
  if (gnomeWaylandSession(environment)) return gnomePlatform();
  if (waylandSession(environment)) return noDesktopPlatform();
  return x11Platform();
}

std::optional<std::string> qtPlatformFor(const Environment& environment) {
  if (environment("QT_QPA_PLATFORM") || !gnomeWaylandSession(environment)) return std::nullopt;
  return "xcb;wayland";
}

}  // namespace vistrelo
