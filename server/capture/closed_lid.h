#pragma once
// Closed-lid mode: while the lid is closed and no other display is active, a virtual display
// gives capture and input somewhere to be.

#include <string_view>

#include "server/capture/capture.h"

namespace vistrelo {

/// A virtual display only with the lid closed and nothing else to show the desktop on.
[[nodiscard]] bool wantVirtualDisplay(bool lidClosed, int otherActiveDisplays);

/// Whether an output name is a laptop's own panel (eDP, LVDS, DSI).
[[nodiscard]] bool isBuiltIn(std::string_view outputName);

/// One poll now, then one every 2 seconds for the life of the process. Runs on q.
void startLidPolling(Server& server, Capture& capture);

}  // namespace vistrelo
