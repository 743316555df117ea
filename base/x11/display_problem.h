#pragma once
// Why the X display cannot be opened, in words a person can act on.

#include <string>

namespace vistrelo {

/// Why XOpenDisplay of DISPLAY failed: no DISPLAY at all, or a display that does not open (with
/// its name).
[[nodiscard]] std::string unopenedDisplay();

/// The name DISPLAY gives, empty when it is not set.
[[nodiscard]] std::string displayName();

}  // namespace vistrelo
