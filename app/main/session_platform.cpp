#include "app/main/session_platform.h"

#include "app/platform/none/no_desktop.h"
#include "app/platform/x11/x11_platform.h"
#include "base/session_type.h"

namespace vistrelo {

Platform sessionPlatform(const Environment& environment) {
  if (waylandSession(environment)) return noDesktopPlatform();
  return x11Platform();
}

}  // namespace vistrelo
