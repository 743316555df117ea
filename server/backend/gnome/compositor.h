#pragma once
// What GNOME's compositor says of its monitors on the session bus. Whether it answers at all is
// base/gnome's, shared with the app.

#include "base/result.h"
#include "server/backend/gnome/monitor_layout.h"

namespace sdbus {
class IConnection;
}

namespace vistrelo {

inline constexpr const char* displayConfigName = "org.gnome.Mutter.DisplayConfig";
inline constexpr const char* displayConfigPath = "/org/gnome/Mutter/DisplayConfig";

/// Whether the compositor has powered its monitors down (its power-save mode is not "on"),
/// asked on a short connection of its own.
[[nodiscard]] bool monitorsAsleep();

/// The monitors as the compositor has them now, asked on this connection; why not when it does
/// not answer.
[[nodiscard]] Result<MonitorLayout> monitorLayout(sdbus::IConnection& bus);

/// The same on a short connection of its own.
[[nodiscard]] Result<MonitorLayout> monitorLayout();

/// Makes the layout the compositor's for this session, each monitor in its current mode; why not
/// when it refuses (another change came first, or the layout is not one it can show).
[[nodiscard]] Result<void> applyLayout(sdbus::IConnection& bus, const MonitorLayout& layout);

}  // namespace vistrelo
