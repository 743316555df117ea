#include "base/gnome/gnome_session.h"

#include <string_view>

#include "base/gnome/compositor_rights.h"
#include "base/session_type.h"

namespace vistrelo {

bool gnomeDesktop(const Environment& environment) {
  auto listed = environment("XDG_CURRENT_DESKTOP").value_or("");
  std::string_view desktops = listed;
  while (!desktops.empty()) {
    auto colon = desktops.find(':');
    if (desktops.substr(0, colon) == "GNOME") return true;
    desktops = colon == desktops.npos ? "" : desktops.substr(colon + 1);
  }
  return false;
}

bool gnomeWaylandSession(const Environment& environment, const std::function<bool()>& compositorAnswers) {
  return waylandSession(environment) && (gnomeDesktop(environment) || compositorAnswers());
}

bool gnomeWaylandSession(const Environment& environment) {
  return gnomeWaylandSession(environment, [] { return compositorAnswers().has_value(); });
}

}  // namespace vistrelo
