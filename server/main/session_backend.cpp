#include "server/main/session_backend.h"

#include "base/gnome/gnome_session.h"
#include "base/session_type.h"
#include "server/backend/gnome/gnome_backend.h"
#include "server/backend/none/no_desktop.h"
#include "server/backend/x11/x11_backend.h"

namespace vistrelo {

Backend sessionBackend(const Environment& environment) {
  if (gnomeWaylandSession(environment)) return gnomeBackend();
  if (waylandSession(environment)) return noDesktopBackend();
  return x11Backend();
}

}  // namespace vistrelo
