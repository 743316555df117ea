#pragma once
// A hand-moved wall clock for logic tests, carrying the network queue's timers: a task waits
// until the clock is moved past its time.

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "server/network/server.h"

namespace vistrelo::test {

class HandClock {
 public:
  explicit HandClock(double start) : now(start) {}

  /// The timer seam of Server (after), on this clock.
  [[nodiscard]] std::function<void(Clock::duration, Task)> timers() {
    return [this](Clock::duration delay, Task task) {
      due_.emplace_back(now + std::chrono::duration<double>(delay).count(), std::move(task));
    };
  }

  /// Moves the clock on, running every timer it passes in the order they fall due.
  void advance(double seconds) {
    const double until = now + seconds;
    for (;;) {
      auto next = std::min_element(due_.begin(), due_.end(),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
      if (next == due_.end() || next->first > until) break;
      now = std::max(now, next->first);
      Task task = std::move(next->second);
      due_.erase(next);
      task();
    }
    now = until;
  }

  /// Forgets every pending timer.
  void clear() { due_.clear(); }

  double now;  // seconds since 1970

 private:
  std::vector<std::pair<double, Task>> due_;
};

}  // namespace vistrelo::test
