#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "server/backend/x11/screensaver.h"
#include "server/backend/x11/x11_errors.h"

namespace vistrelo {

void suspendScreensaver() {
  // The X server lifts the suspension when this connection closes: it is kept open on purpose.
  static Display* display = nullptr;
  static bool lost = false;
  if (display) {
    XNoOp(display);
    XFlush(display);  // finds out whether the X server is still there
    if (!lost) return;
    // A fresh connection waits for the next call: an X server on its way out may still take one.
    closeDisplay(display, lost);
    display = nullptr;
    lost = false;
    return;
  }
  display = XOpenDisplay(nullptr);
  if (!display) return;
  quietX11Errors();
  onConnectionLost(display, &lost);
  int event, error;
  if (XScreenSaverQueryExtension(display, &event, &error)) XScreenSaverSuspend(display, True);
  XFlush(display);
}

}  // namespace vistrelo
