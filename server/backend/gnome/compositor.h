#pragma once
// What GNOME's compositor says of its monitors on the session bus, asked each time on a short
// connection. Whether it answers at all is base/gnome's, shared with the app.

namespace vistrelo {

/// Whether the compositor has powered its monitors down (its power-save mode is not "on").
[[nodiscard]] bool monitorsAsleep();

}  // namespace vistrelo
