#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "server/core/screensaver.h"

namespace vistrelo {

void suspendScreensaver() {
  // The X server lifts the suspension when this connection closes: it is kept open on purpose.
  static Display* display = XOpenDisplay(nullptr);
  int event, error;
  if (!display || !XScreenSaverQueryExtension(display, &event, &error)) return;
  XScreenSaverSuspend(display, True);
  XFlush(display);
}

}  // namespace vistrelo
