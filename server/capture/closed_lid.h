#pragma once
// Closed-lid mode: while the lid is closed and no other display is active, a virtual display
// gives capture and input somewhere to be.

#include <string_view>

#include "server/capture/capture.h"

namespace vistrelo {

/// The virtual display "Vistrelo": 1512 x 982 points backed by 3024 x 1964 pixels, the panel of a
/// HiDPI laptop.
inline constexpr int virtualDisplayWidth = 3024;
inline constexpr int virtualDisplayHeight = 1964;
inline constexpr double virtualDisplayScale = 2;

/// A virtual display only with the lid closed and nothing else to show the desktop on.
[[nodiscard]] bool wantVirtualDisplay(bool lidClosed, int otherActiveDisplays);

/// Whether an output name is a laptop's own panel (eDP, LVDS, DSI).
[[nodiscard]] bool isBuiltIn(std::string_view outputName);

/// One poll now, then one every 2 seconds for the life of the process. Runs on q.
void startLidPolling(Server& server, Capture& capture);

}  // namespace vistrelo
