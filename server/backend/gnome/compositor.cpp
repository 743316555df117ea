#include "server/backend/gnome/compositor.h"

#include <sdbus-c++/sdbus-c++.h>

#include <string_view>

#include "server/backend/gnome/bus_property.h"

namespace vistrelo {
namespace {

constexpr auto askTimeout = std::chrono::seconds(2);

std::int32_t property(sdbus::IConnection& bus, const std::string& name, const std::string& path,
                      const std::string& interface, const std::string& property) {
  auto proxy = sdbus::createProxy(bus, name, path);
  return busProperty(*proxy, interface, property, askTimeout).get<std::int32_t>();
}

}  // namespace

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

std::optional<std::string> compositorProblem() {
  try {
    auto bus = sdbus::createSessionBusConnection();
    for (std::string part : {"ScreenCast", "RemoteDesktop"}) {
      auto name = "org.gnome.Mutter." + part;
      try {
        (void)property(*bus, name, "/org/gnome/Mutter/" + part, name, "Version");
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

bool monitorsAsleep() {
  try {
    auto bus = sdbus::createSessionBusConnection();
    constexpr std::int32_t on = 0;
    return property(*bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                    "org.gnome.Mutter.DisplayConfig", "PowerSaveMode") != on;
  } catch (const sdbus::Error&) {
    return false;  // no compositor: no monitors it could have put to sleep
  }
}

}  // namespace vistrelo
