#include "server/backend/gnome/compositor.h"

#include <sdbus-c++/sdbus-c++.h>

#include "base/gnome/bus_property.h"

namespace vistrelo {
namespace {

constexpr auto askTimeout = std::chrono::seconds(2);

using Properties = std::map<std::string, sdbus::Variant>;
using MonitorName = sdbus::Struct<std::string, std::string, std::string, std::string>;  // connector, vendor, product, serial
using Mode = sdbus::Struct<std::string, std::int32_t, std::int32_t, double, double, std::vector<double>, Properties>;
using MonitorState = sdbus::Struct<MonitorName, std::vector<Mode>, Properties>;
using LogicalState = sdbus::Struct<std::int32_t, std::int32_t, double, std::uint32_t, bool, std::vector<MonitorName>, Properties>;

bool flag(const Properties& properties, const std::string& name) {
  auto found = properties.find(name);
  return found != properties.end() && found->second.containsValueOfType<bool>() && found->second.get<bool>();
}

MonitorLayout layoutOf(const std::vector<MonitorState>& monitors, const std::vector<LogicalState>& logical) {
  MonitorLayout layout;
  for (const auto& state : monitors) {
    const auto& name = std::get<0>(state);
    Monitor monitor{.connector = std::get<0>(name), .vendor = std::get<1>(name),
                    .product = std::get<2>(name), .builtIn = flag(std::get<2>(state), "is-builtin")};
    for (const auto& mode : std::get<1>(state)) {
      monitor.modes.push_back(MonitorMode{.id = std::get<0>(mode),
                                          .width = std::get<1>(mode),
                                          .height = std::get<2>(mode),
                                          .current = flag(std::get<6>(mode), "is-current"),
                                          .scales = std::get<5>(mode)});
    }
    layout.monitors.push_back(std::move(monitor));
  }
  for (const auto& state : logical) {
    LogicalMonitor monitor{.x = std::get<0>(state),
                           .y = std::get<1>(state),
                           .scale = std::get<2>(state),
                           .transform = std::get<3>(state),
                           .primary = std::get<4>(state)};
    for (const auto& name : std::get<5>(state)) monitor.connectors.push_back(std::get<0>(name));
    layout.logical.push_back(std::move(monitor));
  }
  return layout;
}

}  // namespace

bool monitorsAsleep() {
  try {
    auto bus = sdbus::createSessionBusConnection();
    auto proxy = sdbus::createProxy(*bus, displayConfigName, displayConfigPath);
    constexpr std::int32_t on = 0;
    return busProperty(*proxy, displayConfigName, "PowerSaveMode", askTimeout).get<std::int32_t>() != on;
  } catch (const sdbus::Error&) {
    return false;  // no compositor: no monitors it could have put to sleep
  }
}

Result<MonitorLayout> monitorLayout(sdbus::IConnection& bus) {
  try {
    auto proxy = sdbus::createProxy(bus, displayConfigName, displayConfigPath);
    std::uint32_t serial = 0;
    std::vector<MonitorState> monitors;
    std::vector<LogicalState> logical;
    Properties properties;
    proxy->callMethod("GetCurrentState")
        .onInterface(displayConfigName)
        .withTimeout(askTimeout)
        .storeResultsTo(serial, monitors, logical, properties);
    auto layout = layoutOf(monitors, logical);
    layout.serial = serial;
    return layout;
  } catch (const sdbus::Error& error) {
    return failure("the compositor's display configuration does not answer (" + error.getMessage() + ")");
  }
}

Result<void> applyLayout(sdbus::IConnection& bus, const MonitorLayout& layout) {
  using Assigned = sdbus::Struct<std::string, std::string, Properties>;
  std::vector<sdbus::Struct<std::int32_t, std::int32_t, double, std::uint32_t, bool, std::vector<Assigned>>> logical;
  for (const auto& monitor : layout.logical) {
    std::vector<Assigned> assigned;
    for (const auto& connector : monitor.connectors) {
      for (const auto& physical : layout.monitors) {
        if (physical.connector != connector) continue;
        for (const auto& mode : physical.modes)
          if (mode.current) assigned.emplace_back(connector, mode.id, Properties{});
      }
    }
    logical.emplace_back(monitor.x, monitor.y, monitor.scale, monitor.transform, monitor.primary, assigned);
  }
  // For this session only, as a monitor that is gone with it.
  constexpr std::uint32_t temporary = 1;
  try {
    auto proxy = sdbus::createProxy(bus, displayConfigName, displayConfigPath);
    proxy->callMethod("ApplyMonitorsConfig")
        .onInterface(displayConfigName)
        .withTimeout(askTimeout)
        .withArguments(layout.serial, temporary, logical, Properties{});
    return {};
  } catch (const sdbus::Error& error) {
    return failure("the compositor refused the display configuration (" + error.getMessage() + ")");
  }
}

Result<MonitorLayout> monitorLayout() {
  try {
    auto bus = sdbus::createSessionBusConnection();
    return monitorLayout(*bus);
  } catch (const sdbus::Error& error) {
    return failure("no session bus (" + error.getMessage() + ")");
  }
}

}  // namespace vistrelo
