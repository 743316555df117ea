#include "server/backend/x11/x11_backend.h"

#include "server/backend/x11/display_control.h"
#include "server/backend/x11/events.h"
#include "server/backend/x11/local_mouse.h"
#include "server/backend/x11/screen.h"
#include "server/backend/x11/screensaver.h"
#include "base/x11/permissions.h"
#include "server/backend/linux/lid_state.h"
#include "server/backend/linux/lock_session.h"
#include "server/input/reopening_events.h"

namespace vistrelo {

Backend x11Backend() {
  return {
      .screen = [] { return makeX11Screen(); },
      .displays = makeX11DisplayControl,
      // The X server may come, go and come back while the server runs. One on its way out may
      // still take a connection only to drop it, and Xlib ends the process when that happens
      // inside XOpenDisplay: a second passes before the next is looked for.
      .events =
          [](asio::io_context& iq, EventsOptions options) -> std::unique_ptr<Events> {
        return std::make_unique<ReopeningEvents>(
            [&iq, options]() -> std::unique_ptr<Events> { return X11Events::open(iq, options); },
            ReopeningEvents::retryInterval);
      },
      .pointerWatcher = [] { return std::make_unique<LocalMouseWatcher>(); },
      .permissions = checkPermissions,
      // An X server that is not there yet is the capture's to report.
      .suspendScreensaver =
          [] {
            suspendScreensaver();
            return Result<void>{};
          },
      .lockSession = [] { lockSession(); },
      .lidClosed = [] { return lidClosed(); },
  };
}

}  // namespace vistrelo
