#pragma once
// Keeping the screensaver and display power saving away while the server runs.

namespace vistrelo {

/// Suspends the X screensaver (and DPMS) on a connection of its own that lives as long as the
/// process, so the suspension ends by itself with the server. Called again from time to time, it
/// suspends it on an X server that came up since, or that replaced the one that went away.
void suspendScreensaver();

}  // namespace vistrelo
