#pragma once
// The GNOME Wayland back end: every file of this folder behind the one record, for
// the session that base/gnome/gnome_session.h calls GNOME on Wayland.

#include "server/backend/backend.h"

namespace vistrelo {

/// The back end on the session bus's GNOME compositor.
[[nodiscard]] Backend gnomeBackend();

}  // namespace vistrelo
