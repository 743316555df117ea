#include "server/backend/linux/lock_session.h"

#include "base/child_process.h"

namespace vistrelo {

void lockSession(const Runner& run) {
  if (!run("loginctl", {"lock-session"})) (void)run("xdg-screensaver", {"lock"});
}

void lockSession() {
  lockSession([](const std::string& program, const std::vector<std::string>& args) { return runQuiet(program, args); });
}

}  // namespace vistrelo
