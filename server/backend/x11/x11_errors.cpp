#include "server/backend/x11/x11_errors.h"

#include <X11/Xlib.h>

#include <mutex>
#include <vector>

namespace vistrelo {
namespace {

thread_local int errorsSeen = 0;

int noteError(Display*, XErrorEvent*) {
  ++errorsSeen;
  return 0;
}

int quietIOError(Display*) { return 0; }

void markLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

}  // namespace

void quietX11Errors() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(noteError);
    XSetIOErrorHandler(quietIOError);
  });
}

XErrorTrap::XErrorTrap(_XDisplay* display) : display_(display) {
  XSync(display_, False);
  errorsSeen = 0;
}

bool XErrorTrap::failed() {
  XSync(display_, False);
  return errorsSeen > 0;
}

void onConnectionLost(_XDisplay* display, bool* lost) { XSetIOErrorExitHandler(display, markLost, lost); }

void closeDisplay(_XDisplay* display, bool lost) {
  if (!display) return;
  if (!lost) {
    XCloseDisplay(display);
    return;
  }
  // Closing would wait for ever on the lock Xlib still holds; a dead connection stays set aside.
  static std::mutex mutex;
  static std::vector<_XDisplay*> setAside;
  std::lock_guard lock(mutex);
  setAside.push_back(display);
}

}  // namespace vistrelo
