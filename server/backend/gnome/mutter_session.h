#pragma once
// One remote-desktop session of GNOME's compositor with a linked screen cast of the primary
// monitor or of a virtual monitor, on a bus connection of its own. Mutter ends a session when the
// connection that made it leaves the bus, so the connection lives exactly as long as this object.
// A virtual monitor exists while its stream does; mutter starts no stream added to a session that
// runs, so a session records one monitor for its whole life.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "server/backend/gnome/monitor_layout.h"
#include "server/backend/gnome/persons_clipboard.h"
#include "server/backend/gnome/pointer_origin.h"
#include "server/backend/gnome/remote_input.h"
#include "server/capture/sizing.h"

namespace sdbus {
class IConnection;
class IProxy;
class Variant;
}  // namespace sdbus

namespace vistrelo {

/// What a session's screen cast records.
enum class Recording { primaryMonitor, virtualMonitor };

class MutterSession final : public RemoteInput {
 public:
  using ClosedHandler = std::function<void(const std::string& why)>;

  /// Creates and starts a session on the session bus; why not when the compositor is missing
  /// or refuses.
  [[nodiscard]] static Result<std::unique_ptr<MutterSession>> open(
      Recording recording = Recording::primaryMonitor, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~MutterSession() override;
  MutterSession(const MutterSession&) = delete;
  MutterSession& operator=(const MutterSession&) = delete;

  /// The PipeWire node that carries the monitor's frames.
  [[nodiscard]] std::uint32_t node() const { return node_; }
  [[nodiscard]] Recording recording() const { return recording_; }
  [[nodiscard]] Display display() const override;
  /// Calls handler, from the bus thread, once the compositor ends the session or leaves the
  /// bus, or at once when it already has; returns a number for unwatch.
  int watch(ClosedHandler handler);
  /// Forgets a handler; it is not running and never runs once this returns.
  void unwatch(int watcher);
  /// Stops the session and tells the watchers why.
  void end(const std::string& why);

  void motion(double x, double y) override;
  void nudge() override;
  void button(int code, bool down) override;
  void axis(double dx, double dy, std::uint32_t flags) override;
  void axisDiscrete(std::uint32_t axis, int steps) override;
  void keysym(std::uint32_t keysym, bool down) override;
  void keycode(std::uint32_t code, bool down) override;
  [[nodiscard]] bool offer(std::string text) override;
  void awaitTaken() override;
  void giveBack() override;
  [[nodiscard]] bool closed() const override { return closed_; }
  [[nodiscard]] std::optional<Point> seenPointer() const override;
  /// Records where the screen cast shows the pointer, and calls the local-use handler when no
  /// move of ours put it there.
  void sawPointer(Point at);
  /// Calls handler, from the capture thread, for each move of the pointer made by another hand.
  void watchLocalUse(std::function<void()> handler);

 private:
  explicit MutterSession(Recording recording);
  [[nodiscard]] Result<void> start(std::chrono::milliseconds timeout);
  [[nodiscard]] std::string record();
  /// Reads the monitors again once the compositor changed them, on the bus thread; a grab sized
  /// for the primary monitor as it was ends, so the next one is sized anew.
  void monitorsChanged();
  /// Sets the virtual monitor's scale once it shows.
  void showHiDpi(const MonitorLayout& layout);
  void close(const std::string& why);
  /// Asks the compositor to end the session, without waiting for it.
  void stop();
  /// Calls a method of the session; why not when it was refused.
  template <typename... Arguments>
  std::optional<std::string> call(const char* method, Arguments... arguments);
  /// The same for input, which ends the session when refused.
  template <typename... Arguments>
  void notify(const char* method, Arguments... arguments);
  void transfer(const std::string& type, std::uint32_t serial);
  void ownerChanged(const std::map<std::string, sdbus::Variant>& owner);
  /// What another program offers on the clipboard, each type that could be read in time.
  [[nodiscard]] ClipboardContent readClipboard(const std::vector<std::string>& types);
  [[nodiscard]] std::optional<std::string> readType(const std::string& type, std::chrono::steady_clock::time_point deadline);

  std::unique_ptr<sdbus::IConnection> bus_;
  std::unique_ptr<sdbus::IProxy> busDaemon_;
  std::unique_ptr<sdbus::IProxy> remoteDesktop_;  // the session's object
  std::unique_ptr<sdbus::IProxy> screenCast_;
  std::unique_ptr<sdbus::IProxy> stream_;
  std::unique_ptr<sdbus::IProxy> displayConfig_;
  Recording recording_;
  std::string streamPath_;
  std::uint32_t node_ = 0;
  mutable std::mutex displayMutex_;
  Display display_;
  std::atomic<bool> closed_ = false;
  std::mutex watchers_;
  std::map<int, ClosedHandler> handlers_;
  std::string closedWhy_;
  int nextWatcher_ = 0;
  mutable std::mutex pointerMutex_;
  std::optional<Point> pointer_;
  PointerOrigin origin_;
  std::function<void()> onLocalUse_;
  bool clipboard_ = false;  // the compositor lets the session own the clipboard
  std::mutex offerMutex_;
  std::condition_variable offerTaken_;
  ClipboardContent offered_;  // what the session's clipboard offers now
  PersonsClipboard persons_;
  int takes_ = 0;  // requests given a pipe since the text was offered
};

}  // namespace vistrelo
