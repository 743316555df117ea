// The app's permission poll and the server's back end choose by the same session: on a Wayland
// session the X display is XWayland's, which grants screen and input to X programs only, so
// there the app must report what the server's back end reports, not what that X display allows.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

#include "app/host/host.h"
#include "app/main/session_platform.h"
#include "app/main/system_services.h"
#include "server/main/session_backend.h"
#include "tests/app/support/fake_services.h"
#include "tests/app/support/qt_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"
#include "tests/system/harness.h"

namespace vistrelo::test {
namespace {

struct SessionCase {
  const char* name;
  const char* sessionType;     // XDG_SESSION_TYPE, or null for unset
  const char* waylandDisplay;  // WAYLAND_DISPLAY, or null for unset
  bool granted;                // what the server's back end finds on the X display below
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

// Sets an environment variable for one test, or unsets it for null, and puts it back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* before = getenv(name)) before_ = before;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

class SessionPermissions : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionPermissions, ThePollReportsWhatTheServersBackEndReports) {
  Xvfb x;  // an X display that grants both, as XWayland does to X programs
  ASSERT_FALSE(x.display().empty());
  TempFolder home;
  ScopedVariable display("DISPLAY", x.display().c_str());
  ScopedVariable homeFolder("HOME", home.path().c_str());
  ScopedVariable sessionType("XDG_SESSION_TYPE", GetParam().sessionType);
  ScopedVariable waylandDisplay("WAYLAND_DISPLAY", GetParam().waylandDisplay);

  const auto server = sessionBackend(processEnvironment).permissions();
  const auto app = systemServices(sessionPlatform(processEnvironment)).checkPermissions();
  EXPECT_EQ(server.screen.has_value(), GetParam().granted);
  EXPECT_EQ(server.input.has_value(), GetParam().granted);
  EXPECT_EQ(app.screen, server.screen);
  EXPECT_EQ(app.input, server.input);
}

INSTANTIATE_TEST_SUITE_P(Session, SessionPermissions, ::testing::Values(
    SessionCase{"X11", "x11", nullptr, true},
    SessionCase{"NoSessionType", nullptr, nullptr, true},
    SessionCase{"WaylandByItsType", "wayland", nullptr, false},
    SessionCase{"WaylandByItsDisplay", nullptr, "wayland-0", false},
    SessionCase{"WaylandWithXWayland", "wayland", "wayland-0", false}),
    [](const auto& test) { return std::string(test.param.name); });

// The panel shows Host's flags: on a Wayland session they stay as the server's own lines set them
// through the polls that follow, with the app's real seams and the real server as its child.
TEST(SessionPermissions, OnAWaylandSessionHostKeepsBothMissingThroughItsPolls) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty());
  TempFolder home;
  ScopedVariable display("DISPLAY", x.display().c_str());
  ScopedVariable homeFolder("HOME", home.path().c_str());
  ScopedVariable config("XDG_CONFIG_HOME", (home.path() / ".config").c_str());
  ScopedVariable sessionType("XDG_SESSION_TYPE", "wayland");
  ScopedVariable waylandDisplay("WAYLAND_DISPLAY", "wayland-0");

  auto services = systemServices(sessionPlatform(processEnvironment));
  services.findServer = [] { return QStringLiteral(VISTRELO_SERVER); };
  services.curtain = std::make_shared<RecordingCurtain>();
  services.settings->setValue("port", freePort());
  int polls = 0;
  services.checkPermissions = [check = services.checkPermissions, &polls] {
    ++polls;
    return check();
  };
  Host host(std::move(services));
  ASSERT_TRUE(waitUntil([&] { return host.missScreen() && host.missInput(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(waitUntil([&] { return polls >= 2; }));
  EXPECT_TRUE(host.missScreen());
  EXPECT_TRUE(host.missInput());
}

}  // namespace
}  // namespace vistrelo::test
