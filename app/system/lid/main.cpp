// vistrelo-lid: the sleep setting behind Vistrelo's closed-lid access.
//   vistrelo-lid          prints "SleepDisabled 1" when logind ignores the lid switch, else
//                         "SleepDisabled 0", in the form the app reads
//   vistrelo-lid set 0|1  removes or writes our logind drop-in and has logind reload it;
//                         run as root, through pkexec
// VISTRELO_LID_ROOT names another root folder for the configuration (for tests); pkexec drops
// it from the environment, so the privileged run always works on the machine's own /etc.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/system/lid/logind_config.h"

namespace {

std::filesystem::path configurationRoot() {
  const char* root = std::getenv("VISTRELO_LID_ROOT");
  return root && *root && !std::getenv("PKEXEC_UID") ? root : "/";
}

// logind reads its configuration again on SIGHUP.
bool reloadLogind() {
  const pid_t child = fork();
  if (child == 0) {
    execlp("systemctl", "systemctl", "kill", "--signal=SIGHUP", "systemd-logind.service", nullptr);
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int usage() {
  std::fputs("usage: vistrelo-lid [set 0|1]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto root = configurationRoot();
  if (argc == 1) {
    std::printf("SleepDisabled %d\n", vistrelo::lidSwitchIgnored(root) ? 1 : 0);
    return 0;
  }
  if (argc != 3 || std::string_view(argv[1]) != "set" ||
      (std::string_view(argv[2]) != "0" && std::string_view(argv[2]) != "1")) {
    return usage();
  }
  const bool on = argv[2][0] == '1';
  if (!vistrelo::setLidSwitchIgnored(root, on)) {
    std::fprintf(stderr, "vistrelo-lid: cannot change %s: %s\n", vistrelo::dropInFile(root).c_str(), std::strerror(errno));
    return 1;
  }
  if (!reloadLogind()) {
    std::fputs("vistrelo-lid: logind did not reload its configuration\n", stderr);
    return 1;
  }
  return 0;
}
