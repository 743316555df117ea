#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "base/x11/display_problem.h"
#include "base/x11/permissions.h"

namespace vistrelo {
namespace {

bool readable(::Display* display) {
  XImage* pixel = XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (!pixel) return false;
  XDestroyImage(pixel);
  return true;
}

bool hasXTest(::Display* display) {
  int event, error, major, minor;
  return XTestQueryExtension(display, &event, &error, &major, &minor);
}

}  // namespace

Permissions checkPermissions() {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return neitherGranted(unopenedDisplay());
  Permissions permissions;
  if (!readable(display)) {
    permissions.screen = notGranted(Permission::Screen, "the screen of the X display " + displayName() + " cannot be read");
  }
  if (!hasXTest(display)) {
    permissions.input = notGranted(Permission::Input,
                                   "the X display " + displayName() + " has no XTEST extension, which sending input needs");
  }
  XCloseDisplay(display);
  return permissions;
}

}  // namespace vistrelo
