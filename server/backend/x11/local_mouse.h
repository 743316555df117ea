#pragma once
// Noticing that somebody uses the computer's own pointing device, so that the stream shows
// where the pointer is.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/input/events.h"

typedef struct _XDisplay Display;

namespace vistrelo {

/// Watches pointer movement, buttons and wheels of every device but XTest's, which carry the
/// server's own events, on its own X connection and thread "vistrelo.localmouse". It follows the
/// display as it comes and goes, trying again every reconnectDelay while there is none.
class LocalMouseWatcher final : public PointerWatcher {
 public:
  /// Watches the display named so, or DISPLAY when null.
  explicit LocalMouseWatcher(const char* display = nullptr);
  ~LocalMouseWatcher() override;
  LocalMouseWatcher(const LocalMouseWatcher&) = delete;
  LocalMouseWatcher& operator=(const LocalMouseWatcher&) = delete;

  /// Starts calling onLocalUse (on the watcher thread) for each such event. False when it cannot
  /// watch now, without the display or XInput 2; it keeps trying all the same.
  [[nodiscard]] bool start(std::function<void()> onLocalUse) override;

  static constexpr std::chrono::seconds reconnectDelay{2};

 private:
  [[nodiscard]] bool connect();
  void disconnect();
  void run();
  [[nodiscard]] bool watch();
  [[nodiscard]] bool stopRequested(std::chrono::milliseconds wait) const;
  void readDevices();

  std::optional<std::string> displayName_;
  ::Display* display_ = nullptr;
  bool lost_ = false;  // set by Xlib, from inside whichever call found the server gone
  int opcode_ = 0;
  int stop_[2] = {-1, -1};
  std::function<void()> onLocalUse_;
  std::vector<int> xtestDevices_;
  std::thread thread_;
};

}  // namespace vistrelo
