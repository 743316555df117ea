#include "base/session_type.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace vistrelo {
namespace {

TEST(SessionType, WaylandWhenEitherVariableSaysSo) {
  using Variables = std::map<std::string, std::string>;
  const struct {
    Variables variables;
    bool wayland;
  } cases[] = {
      {{}, false},
      {{{"XDG_SESSION_TYPE", "x11"}}, false},
      {{{"XDG_SESSION_TYPE", "Wayland"}}, false},
      {{{"XDG_SESSION_TYPE", "wayland"}}, true},
      {{{"WAYLAND_DISPLAY", ""}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "x11"}}, true},
  };
  for (const auto& c : cases) {
    auto environment = [&](const char* name) -> std::optional<std::string> {
      auto found = c.variables.find(name);
      if (found == c.variables.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(waylandSession(environment), c.wayland) << ::testing::PrintToString(c.variables);
  }
}

}  // namespace
}  // namespace vistrelo
