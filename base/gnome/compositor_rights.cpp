#include "base/gnome/compositor_rights.h"

#include <sdbus-c++/sdbus-c++.h>

#include "base/gnome/bus_property.h"

namespace vistrelo {

std::optional<std::string> compositorProblem() {
  constexpr auto askTimeout = std::chrono::seconds(2);
  try {
    auto bus = sdbus::createSessionBusConnection();
    for (std::string part : {"ScreenCast", "RemoteDesktop"}) {
      auto name = "org.gnome.Mutter." + part;
      try {
        auto proxy = sdbus::createProxy(*bus, name, "/org/gnome/Mutter/" + part);
        (void)busProperty(*proxy, name, "Version", askTimeout);
      } catch (const sdbus::Error& error) {
        return "GNOME's " + name + " does not answer on the session bus (" + error.getMessage() + ")";
      }
    }
  } catch (const sdbus::Error& error) {
    return "no session bus (" + error.getMessage() + ")";
  }
  return std::nullopt;
}

Permissions compositorPermissions() {
  auto problem = compositorProblem();
  if (!problem) return {.screen = true, .input = true};
  return {.screenCause = *problem, .inputCause = *problem};
}

}  // namespace vistrelo
