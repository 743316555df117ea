// The Qt platform the app asks for before Qt starts: XWayland on GNOME's Wayland session, where
// mutter keeps the prompt above the other windows and away from the keyboard, and nothing
// elsewhere or where the user chose a platform.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "app/main/session_platform.h"

namespace vistrelo {
namespace {

struct PlatformCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::optional<std::string> platform;
};

void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.name; }

class QtPlatform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(QtPlatform, IsXWaylandOnGnomesWaylandSessionOnly) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);  // no compositor to ask
  const auto& variables = GetParam().environment;
  Environment environment = [&](const char* name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(qtPlatformFor(environment), GetParam().platform);
}

const PlatformCase cases[] = {
    {"GnomeWayland", {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, "xcb;wayland"},
    {"UbuntusGnome", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, "xcb;wayland"},
    {"TheUsersChoice",
     {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}, {"QT_QPA_PLATFORM", "wayland"}},
     std::nullopt},
    {"GnomeOnX11", {{"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, std::nullopt},
    {"KdeWayland", {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, std::nullopt},
    {"X11", {{"DISPLAY", ":0"}}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Sessions, QtPlatform, ::testing::ValuesIn(cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vistrelo
