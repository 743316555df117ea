#pragma once
// Noticing that somebody uses the computer's own pointing device, so that the stream shows
// where the pointer is.

#include <functional>
#include <thread>

#include "server/input/handle_input.h"

typedef struct _XDisplay Display;

namespace vistrelo {

/// Watches pointer movement, buttons and wheels of every device but XTest's, which carry the
/// server's own events, on its own X connection and thread "vistrelo.localmouse".
class LocalMouseWatcher {
 public:
  LocalMouseWatcher() = default;
  ~LocalMouseWatcher();
  LocalMouseWatcher(const LocalMouseWatcher&) = delete;
  LocalMouseWatcher& operator=(const LocalMouseWatcher&) = delete;

  /// Starts calling onLocalUse (on the watcher thread) for each such event; false, with nothing
  /// started, without the display (DISPLAY when null) or XInput 2.
  [[nodiscard]] bool start(std::function<void()> onLocalUse, const char* display = nullptr);

 private:
  void run();
  void readDevices();

  ::Display* display_ = nullptr;
  int opcode_ = 0;
  int stop_[2] = {-1, -1};
  std::function<void()> onLocalUse_;
  std::vector<int> xtestDevices_;
  std::thread thread_;
};

/// Starts the watcher so that local use shows the pointer in the stream (setCursor on q), or
/// prints the NOTE line that says it cannot.
void watchLocalMouse(LocalMouseWatcher& watcher, Input& input);

}  // namespace vistrelo
