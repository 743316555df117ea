#include "base/gnome/compositor_rights.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vistrelo {
namespace {

// Outside a GNOME session nobody answers, and the rights say why.
TEST(CompositorPermissions, AreMissingWithTheReasonWhereNoCompositorAnswers) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  auto permissions = compositorPermissions();
  ASSERT_FALSE(permissions.screen);
  ASSERT_FALSE(permissions.input);
  EXPECT_NE(permissions.screen.error().cause.find("bus"), std::string::npos) << permissions.screen.error().cause;
  EXPECT_EQ(permissions.input.error().cause, permissions.screen.error().cause);
}

}  // namespace
}  // namespace vistrelo
