#include "base/gnome/compositor_rights.h"

#include <sdbus-c++/sdbus-c++.h>

#include "base/gnome/bus_property.h"

namespace vistrelo {

Result<void> compositorAnswers() {
  constexpr auto askTimeout = std::chrono::seconds(2);
  try {
    auto bus = sdbus::createSessionBusConnection();
    for (std::string part : {"ScreenCast", "RemoteDesktop"}) {
      auto name = "org.gnome.Mutter." + part;
      try {
        auto proxy = sdbus::createProxy(*bus, name, "/org/gnome/Mutter/" + part);
        (void)busProperty(*proxy, name, "Version", askTimeout);
      } catch (const sdbus::Error& error) {
        return failure("GNOME's " + name + " does not answer on the session bus (" + error.getMessage() + ")");
      }
    }
  } catch (const sdbus::Error& error) {
    return failure("no session bus (" + error.getMessage() + ")");
  }
  return {};
}

Permissions compositorPermissions() {
  auto answers = compositorAnswers();
  if (answers) return {};
  return neitherGranted(text(answers.error()));
}

}  // namespace vistrelo
