#include <gtest/gtest.h>

#include <cstdlib>

#include "server/backend/x11/display_control.h"
#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace vistrelo {
namespace {

bool monitorNamed(const char* wanted) {
  auto* dpy = XOpenDisplay(nullptr);
  int count = 0;
  auto* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), False, &count);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    auto* name = XGetAtomName(dpy, monitors[i].name);
    found = found || std::string_view(name) == wanted;
    XFree(name);
  }
  XRRFreeMonitors(monitors);
  XCloseDisplay(dpy);
  return found;
}

TEST(X11DisplayControl, OnXvfb) {
  test::Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  auto control = makeX11DisplayControl();
  EXPECT_FALSE(control->asleep());
  EXPECT_EQ(control->otherActiveDisplays(), 1);  // Xvfb's one output is not a laptop panel

  // Xvfb may take or refuse the monitor; either way the listing must agree with the answer.
  auto added = control->addVirtualDisplay();
  EXPECT_EQ(monitorNamed("Vistrelo"), added != nullptr);
  added.reset();
  EXPECT_FALSE(monitorNamed("Vistrelo"));
}

TEST(X11DisplayControl, WithoutADisplayNothingIsAwake) {
  setenv("DISPLAY", ":9999", 1);
  auto control = makeX11DisplayControl();
  EXPECT_TRUE(control->asleep());
  EXPECT_EQ(control->otherActiveDisplays(), 0);
  EXPECT_EQ(control->addVirtualDisplay(), nullptr);
}

}  // namespace
}  // namespace vistrelo
