#pragma once
// The capture back end on GNOME Wayland: the compositor's screen cast of the primary monitor,
// its frames read through PipeWire, the pointer drawn from the stream's cursor metadata.

#include <chrono>
#include <memory>

#include "server/backend/gnome/shared_session.h"
#include "server/capture/screen.h"

namespace vistrelo {

/// How long a still screen goes between idle frames: the compositor sends nothing then.
inline constexpr std::chrono::milliseconds idleFrameEvery{1000};

/// A grab through the session that sessions gives out.
[[nodiscard]] std::unique_ptr<Screen> makePipeWireScreen(std::shared_ptr<SharedSession> sessions,
                                                         std::chrono::milliseconds idleEvery = idleFrameEvery);

}  // namespace vistrelo
