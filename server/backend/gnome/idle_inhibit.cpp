#include "server/backend/gnome/idle_inhibit.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>

namespace vistrelo {
namespace {

constexpr const char* managerName = "org.gnome.SessionManager";
constexpr const char* busDaemonName = "org.freedesktop.DBus";
// The session manager's flag for "do not mark the session idle".
constexpr std::uint32_t idleFlag = 8;
// Asked on q, so a session manager that hangs holds up the server's loop this long at most.
constexpr auto askTimeout = std::chrono::seconds(2);
constexpr const char* inhibitReason = "A paired phone may view and control this computer";
constexpr const char* consequence = ", so the screen may blank and lock while a phone watches it";

}  // namespace

IdleInhibit::IdleInhibit() = default;

IdleInhibit::~IdleInhibit() {
  if (holder_.empty()) return;
  try {
    manager_->callMethod("Uninhibit").onInterface(managerName).withTimeout(askTimeout).withArguments(cookie_);
  } catch (const sdbus::Error&) {
    // The session manager or the bus has gone, and the inhibit with it.
  }
}

Result<void> IdleInhibit::hold() {
  try {
    if (!bus_) {
      bus_ = sdbus::createSessionBusConnection();
      busDaemon_ = sdbus::createProxy(*bus_, busDaemonName, "/org/freedesktop/DBus");
      manager_ = sdbus::createProxy(*bus_, managerName, "/org/gnome/SessionManager");
    }
  } catch (const sdbus::Error& error) {
    disconnect();
    return failure("there is no session bus to reach GNOME's session manager (" + error.getMessage() + ")" + consequence);
  }
  std::string owner;
  try {
    busDaemon_->callMethod("GetNameOwner")
        .onInterface(busDaemonName)
        .withTimeout(askTimeout)
        .withArguments(std::string(managerName))
        .storeResultsTo(owner);
  } catch (const sdbus::Error& error) {
    // A bus that went away is reconnected to next time; a missing session manager is waited for.
    if (error.getName() != "org.freedesktop.DBus.Error.NameHasNoOwner") disconnect();
    holder_.clear();
    return failure(std::string("GNOME's session manager is not on the session bus") + consequence);
  }
  if (owner == holder_) return {};
  try {
    manager_->callMethod("Inhibit")
        .onInterface(managerName)
        .withTimeout(askTimeout)
        .withArguments(std::string("vistrelo"), std::uint32_t{0}, std::string(inhibitReason), idleFlag)
        .storeResultsTo(cookie_);
  } catch (const sdbus::Error& error) {
    holder_.clear();
    return failure("GNOME's session manager refused to hold the screensaver off (" + error.getMessage() + ")" + consequence);
  }
  holder_ = owner;
  return {};
}

void IdleInhibit::disconnect() {
  manager_.reset();
  busDaemon_.reset();
  bus_.reset();
  holder_.clear();
}

}  // namespace vistrelo
