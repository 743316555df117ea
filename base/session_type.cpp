#include "base/session_type.h"

namespace vistrelo {

bool waylandSession(const Environment& environment) {
  return environment("WAYLAND_DISPLAY").has_value() || environment("XDG_SESSION_TYPE") == "wayland";
}

}  // namespace vistrelo
