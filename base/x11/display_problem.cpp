#include "base/x11/display_problem.h"

#include <cstdlib>

namespace vistrelo {

std::string displayName() {
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

std::string unopenedDisplay() {
  auto name = displayName();
  if (name.empty()) return "DISPLAY is not set: start the server inside the desktop session, or set DISPLAY (e.g. :0)";
  return "the X display " + name + " cannot be opened: no X server runs there, or this user may not use it (XAUTHORITY)";
}

}  // namespace vistrelo
