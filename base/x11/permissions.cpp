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
  if (!display) return {.screenCause = unopenedDisplay(), .inputCause = unopenedDisplay()};
  Permissions permissions{.screen = readable(display), .input = hasXTest(display)};
  XCloseDisplay(display);
  if (!permissions.screen) permissions.screenCause = "the screen of the X display " + displayName() + " cannot be read";
  if (!permissions.input) {
    permissions.inputCause = "the X display " + displayName() + " has no XTEST extension, which sending input needs";
  }
  return permissions;
}

}  // namespace vistrelo
