#pragma once
// A platform back end as one record of factories. The program picks one at start from the
// session type, so a platform is added beside the others instead of edited into them.

#include <functional>
#include <memory>
#include <string>

#include "base/permissions.h"
#include "base/result.h"
#include "server/capture/screen.h"
#include "server/input/events.h"

namespace asio {
class io_context;
}

namespace vistrelo {

struct Backend {
  /// A fresh grab of the displays for each capturer, made and ended on the capture-control thread.
  std::function<std::unique_ptr<Screen>()> screen;
  /// The display configuration: whether the main display sleeps, the other displays, and the
  /// virtual display of closed-lid mode. Used on q.
  std::function<std::unique_ptr<DisplayControl>()> displays;
  /// The event services, used on iq and following the display as it comes and goes.
  std::function<std::unique_ptr<Events>(asio::io_context& iq, EventsOptions options)> events;
  std::function<std::unique_ptr<PointerWatcher>()> pointerWatcher;
  std::function<Permissions()> permissions;
  /// Holds the screensaver off, or says why it cannot; called again from time to time, for a
  /// display or a session manager that came back.
  std::function<Result<void>()> suspendScreensaver;
  std::function<void()> lockSession;
  std::function<bool()> lidClosed;
  /// Why the grab cannot leave the app's own windows out of the picture; empty where it can.
  /// Where it cannot, the phone's curtain is refused, since it would cover the phone's picture
  /// too, and the picture is held while a pairing code shows.
  std::string showsOwnWindows;
};

}  // namespace vistrelo
