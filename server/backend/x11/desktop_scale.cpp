#include "server/backend/x11/desktop_scale.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string_view>

#include "server/capture/sizing.h"

namespace vistrelo {

double readDesktopScale(::Display* display) {
  constexpr long longestRead = 1 << 16;  // in 32-bit units: far more than any resource database
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, longestRead, False, XA_STRING,
                         &type, &format, &count, &left, &data) != Success) {
    return desktopScale(std::nullopt);
  }
  std::string_view resources = data && format == 8 ? std::string_view(reinterpret_cast<char*>(data), count) : "";
  double scale = desktopScale(xftDpi(resources));
  if (data) XFree(data);
  return scale;
}

}  // namespace vistrelo
