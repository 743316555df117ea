#include "server/main/keep_awake.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "base/child_process.h"

namespace vistrelo {
namespace {

bool onPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty()) {
    auto end = folders.find(':');
    auto folder = std::filesystem::path(folders.substr(0, end));
    if (::access((folder / program).c_str(), X_OK) == 0) return true;
    folders.remove_prefix(end == std::string_view::npos ? folders.size() : end + 1);
  }
  return false;
}

}  // namespace

Result<void> startKeepAwake(pid_t holder) {
  // setsid only forks, so it reports success whatever becomes of the inhibitor: look first.
  if (!onPath("systemd-inhibit")) {
    return failure("systemd-inhibit is not installed, so the computer may sleep while a phone watches it");
  }
  // setsid --fork hands the inhibitor to init at once, so it never lingers as our zombie when
  // logind refuses it, and the short wait here is only for the fork.
  if (!runQuiet("setsid", {"--fork", "systemd-inhibit", "--what=idle:sleep", "--who=Vistrelo",
                           "--why=A paired phone may view and control this computer", "tail",
                           "--pid=" + std::to_string(holder), "-f", "/dev/null"})) {
    return failure("setsid could not start systemd-inhibit, so the computer may sleep while a phone watches it");
  }
  return {};
}

}  // namespace vistrelo
