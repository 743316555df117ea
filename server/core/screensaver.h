#pragma once
// Keeping the screensaver and display power saving away while the server runs.

namespace vistrelo {

/// Suspends the X screensaver (and DPMS) on a connection of its own that lives as long as the
/// process, so the suspension ends by itself with the server. Without a display it does nothing.
void suspendScreensaver();

}  // namespace vistrelo
