#pragma once
// Holding GNOME's screensaver off: its session manager, not the X server, decides when the
// session is idle, and an idle inhibit there keeps the screen from blanking and locking. The
// session manager drops an inhibit whose bus connection has gone, so the server's end ends it.

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus

namespace vistrelo {

class IdleInhibit {
 public:
  IdleInhibit();
  /// Lifts the inhibit.
  ~IdleInhibit();
  IdleInhibit(const IdleInhibit&) = delete;
  IdleInhibit& operator=(const IdleInhibit&) = delete;

  /// Inhibits idleness with the session manager now on the session bus, unless it holds our
  /// inhibit already: called again from time to time, it inhibits anew with a session manager
  /// that came up since. Or why it cannot.
  [[nodiscard]] Result<void> hold();

 private:
  void disconnect();

  std::unique_ptr<sdbus::IConnection> bus_;
  std::unique_ptr<sdbus::IProxy> busDaemon_;
  std::unique_ptr<sdbus::IProxy> manager_;
  std::string holder_;  // the session manager's unique bus name that gave the cookie
  std::uint32_t cookie_ = 0;
};

}  // namespace vistrelo
