#include "base/gnome/gnome_session.h"

#include <gtest/gtest.h>

#include <map>

namespace vistrelo {
namespace {

struct Case {
  const char* name;
  std::map<std::string, std::string> environment;
  bool compositorAnswers;
  bool gnome;
};

class SessionChoice : public ::testing::TestWithParam<Case> {};

TEST_P(SessionChoice, IsGnomeOnWaylandOnly) {
  const auto& param = GetParam();
  Environment environment = [&](const char* name) -> std::optional<std::string> {
    auto found = param.environment.find(name);
    if (found == param.environment.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(gnomeWaylandSession(environment, [&] { return param.compositorAnswers; }), param.gnome);
}

const Case cases[] = {
    {"GnomeWayland", {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, false, true},
    {"UbuntusGnome", {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, false, true},
    {"GnomeClassic", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME-Classic:GNOME"}}, false, true},
    {"NoDesktopNameButTheCompositorAnswers", {{"XDG_SESSION_TYPE", "wayland"}}, true, true},
    {"GnomeOnX11", {{"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "GNOME"}, {"DISPLAY", ":0"}}, true, false},
    {"KdeWayland", {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, false, false},
    {"ANameThatOnlyContainsGnome", {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "NotGNOME"}}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Environments, SessionChoice, ::testing::ValuesIn(cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vistrelo
