#pragma once
// Whether this session lets the server see the screen and send input.

namespace vistrelo {

struct Permissions {
  bool screen = false;  // the X display can be opened and read
  bool input = false;   // the display has the XTEST extension
};

/// Whether the desktop is a Wayland session, whose X display shows only X clients.
[[nodiscard]] bool waylandSession();

/// Asks the display named by DISPLAY. A Wayland session has neither: its X display shows only
/// X clients, not the desktop.
[[nodiscard]] Permissions checkPermissions();

}  // namespace vistrelo
