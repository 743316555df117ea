#include "server/capture/capture_checks.h"

#include "server/capture/closed_lid.h"

namespace vistrelo {
namespace {

bool parsesSleepSetting() {
  return sleepDisabled("System-wide power settings:\n SleepDisabled\t\t1\n") &&
         !sleepDisabled(" SleepDisabled 0\n") && !sleepDisabled("");
}

}  // namespace

std::vector<Check> captureChecks() { return {{"sleep setting", parsesSleepSetting}}; }

}  // namespace vistrelo
