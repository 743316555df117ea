#pragma once
// What the app asks of the desktop session it runs in, as one record. The app picks one at start
// from the session type, as the server picks its back end, so both see the same session.

#include <functional>
#include <memory>

#include "app/platform/window_stacking.h"
#include "base/permissions.h"

namespace vistrelo {

struct Platform {
  /// The server's own check of what this session allows.
  std::function<Permissions()> permissions;
  /// Where the curtain and the pairing prompt stand among the desktop's windows.
  std::shared_ptr<WindowStacking> stacking;
};

}  // namespace vistrelo
