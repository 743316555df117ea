#pragma once
// The desktop scale on X11: pixels per display point, from the Xft.dpi resource.

typedef struct _XDisplay Display;

namespace vistrelo {

/// Xft.dpi / 96 as the X server's resources hold it now (1 when unset), read afresh since the
/// desktop may set it after the connection was made. Capture and input both take the scale from
/// here, so a point is the same on both sides.
[[nodiscard]] double readDesktopScale(::Display* display);

}  // namespace vistrelo
