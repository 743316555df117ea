#include "server/backend/gnome/gnome_backend.h"

#include "server/backend/gnome/compositor.h"
#include "server/backend/gnome/gnome_events.h"
#include "server/backend/gnome/idle_inhibit.h"
#include "server/backend/gnome/pipewire_screen.h"
#include "server/backend/gnome/wayland_keymap.h"
#include "base/gnome/compositor_rights.h"
#include "server/backend/linux/lid_state.h"
#include "server/backend/linux/lock_session.h"
#include "server/input/reopening_events.h"

namespace vistrelo {
namespace {

// The stream's cursor shows every move of the pointer; the session tells ours from the others.
class GnomeWatcher final : public PointerWatcher {
 public:
  explicit GnomeWatcher(std::shared_ptr<SharedSession> sessions) : sessions_(std::move(sessions)) {}
  ~GnomeWatcher() override { sessions_->watchLocalUse(nullptr); }
  bool start(std::function<void()> onLocalUse) override {
    sessions_->watchLocalUse(std::move(onLocalUse));
    return true;
  }

 private:
  std::shared_ptr<SharedSession> sessions_;
};

// The virtual monitor lasts as long as the session whose screen cast records it.
class GnomeVirtualDisplay final : public VirtualDisplay {
 public:
  explicit GnomeVirtualDisplay(std::shared_ptr<SharedSession> sessions) : sessions_(std::move(sessions)) {}
  ~GnomeVirtualDisplay() override { sessions_->recordPrimary(); }

 private:
  std::shared_ptr<SharedSession> sessions_;
};

class GnomeDisplays final : public DisplayControl {
 public:
  explicit GnomeDisplays(std::shared_ptr<SharedSession> sessions) : sessions_(std::move(sessions)) {}
  bool asleep() override { return monitorsAsleep(); }
  int otherActiveDisplays() override {
    auto layout = monitorLayout();
    return layout ? otherActiveMonitors(*layout) : 0;
  }
  // The grab that the virtual monitor's session stops is started anew on it by the watchdog.
  std::unique_ptr<VirtualDisplay> addVirtualDisplay() override {
    if (!sessions_->recordVirtual()) return nullptr;
    return std::make_unique<GnomeVirtualDisplay>(sessions_);
  }

 private:
  std::shared_ptr<SharedSession> sessions_;
};

}  // namespace

Backend gnomeBackend() {
  auto sessions = std::make_shared<SharedSession>();
  auto inhibit = std::make_shared<IdleInhibit>();
  return {
      .screen = [sessions] { return makePipeWireScreen(sessions); },
      .displays = [sessions] { return std::make_unique<GnomeDisplays>(sessions); },
      // A compositor that ended takes our session along; the next one gets a new session. A
      // session that closed-lid mode replaced has its successor ready: input moves on at once.
      .events =
          [sessions](asio::io_context&, EventsOptions options) -> std::unique_ptr<Events> {
        return std::make_unique<ReopeningEvents>(
            [sessions, options]() -> std::unique_ptr<Events> {
              auto session = sessions->current();
              if (!session) return nullptr;
              // Without the keymap, keys still go by keysym, as the compositor finds them.
              auto keymap = WaylandKeymap::connect();
              std::unique_ptr<KeymapSource> keymaps = keymap ? std::move(keymap).value() : nullptr;
              return std::make_unique<GnomeEvents>(*session, std::move(keymaps), options);
            },
            std::chrono::milliseconds(0));
      },
      .pointerWatcher = [sessions] { return std::make_unique<GnomeWatcher>(sessions); },
      .permissions = compositorPermissions,
      .suspendScreensaver = [inhibit] { return inhibit->hold(); },
      .lockSession = [] { lockSession(); },
      .lidClosed = [] { return lidClosed(); },
      .showsOwnWindows = "GNOME's screen cast shows every window, so a curtain would cover the phone's picture too",
  };
}

}  // namespace vistrelo
