#include "base/gnome/compositor_rights.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vistrelo {
namespace {

// Outside a GNOME session nobody answers, and the rights say why.
TEST(CompositorPermissions, AreMissingWithTheReasonWhereNoCompositorAnswers) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  auto permissions = compositorPermissions();
  EXPECT_FALSE(permissions.screen);
  EXPECT_FALSE(permissions.input);
  EXPECT_NE(permissions.screenCause.find("bus"), std::string::npos) << permissions.screenCause;
  EXPECT_EQ(permissions.inputCause, permissions.screenCause);
}

}  // namespace
}  // namespace vistrelo
