#include "server/backend/gnome/compositor.h"

#include <sdbus-c++/sdbus-c++.h>

#include "base/gnome/bus_property.h"

namespace vistrelo {
namespace {

constexpr auto askTimeout = std::chrono::seconds(2);

std::int32_t property(sdbus::IConnection& bus, const std::string& name, const std::string& path,
                      const std::string& interface, const std::string& property) {
  auto proxy = sdbus::createProxy(bus, name, path);
  return busProperty(*proxy, interface, property, askTimeout).get<std::int32_t>();
}

}  // namespace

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
