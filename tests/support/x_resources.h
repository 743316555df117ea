#pragma once
// Setting the X resources a desktop would set, such as its scale.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace vistrelo::test {

/// Sets Xft.dpi in the screen's resource database (as xrdb does), or clears the database when
/// the value is empty.
inline void setXftDpi(::Display* display, const std::string& value) {
  Window root = DefaultRootWindow(display);
  if (value.empty()) {
    XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
  } else {
    std::string text = "Xft.dpi:\t" + value + "\n";
    XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  }
  XSync(display, False);
}

}  // namespace vistrelo::test
