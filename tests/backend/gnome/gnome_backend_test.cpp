#include "server/backend/gnome/compositor.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vistrelo {
namespace {

// Outside a GNOME session nobody answers: no monitors that it could have put to sleep.
TEST(Compositor, MonitorsAreAwakeWhereNoCompositorAnswers) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  EXPECT_FALSE(monitorsAsleep());
}

}  // namespace
}  // namespace vistrelo
