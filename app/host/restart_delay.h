#pragma once
// How long the supervision waits before starting the server again. A server that ran and then
// ended comes back after a second. One that keeps failing at its start, because another program
// holds its port say, is tried ever less often, so that it neither spins nor fills the log.

#include <chrono>

namespace vistrelo {

/// How a run of the server ended.
struct RunEnd {
  std::chrono::milliseconds lasted{0};
  bool served = false;     // it printed an address
  bool requested = false;  // the app ended it: a restart, a changed setting
};

class RestartDelay {
 public:
  static constexpr std::chrono::milliseconds firstWait{1000};
  static constexpr std::chrono::milliseconds longestWait{60000};
  /// A run at least this long ran, whatever it printed: the next failure waits a second again.
  static constexpr std::chrono::milliseconds longRun{30000};

  /// The wait before the start that follows this run: one second after a run that served, that
  /// ran long or that the app ended; else twice the last wait, up to a minute.
  [[nodiscard]] std::chrono::milliseconds after(const RunEnd& run);

 private:
  int failures_ = 0;  // runs in a row that failed at their start
};

}  // namespace vistrelo
