#include "app/host/restart_delay.h"

#include <algorithm>

namespace vistrelo {

std::chrono::milliseconds RestartDelay::after(const RunEnd& run) {
  if (run.served || run.requested || run.lasted >= longRun) {
    failures_ = 0;
    return firstWait;
  }
  // Doubling stops at the longest wait, long before the shift could overflow.
  failures_ = std::min(failures_ + 1, 8);
  return std::min(firstWait * (1 << (failures_ - 1)), longestWait);
}

}  // namespace vistrelo
