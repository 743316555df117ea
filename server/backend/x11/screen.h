#pragma once
// The capture back end on X11: XRandR monitors, MIT-SHM grabs paced by XDamage, the XFixes
// pointer, and the app's windows left out by composing the other windows with XRender.

#include <chrono>
#include <memory>

#include "server/capture/screen.h"

namespace vistrelo {

/// How long a still screen goes between idle frames.
inline constexpr std::chrono::milliseconds idleFrameEvery{1000};

/// A back end on the display named by DISPLAY; it lists nothing when that cannot be opened.
[[nodiscard]] std::unique_ptr<Screen> makeX11Screen(std::chrono::milliseconds idleEvery = idleFrameEvery);

}  // namespace vistrelo
