// vistrelo-lid: the sleep setting behind Vistrelo's closed-lid access.
//   vistrelo-lid          prints "SleepDisabled 1" when logind ignores the lid switch, else
//                         "SleepDisabled 0", in the form the app reads
//   vistrelo-lid set 0|1  removes or writes our logind drop-in and has logind reload it;
//                         run as root, through pkexec. Exit status 3: the drop-in is as
//                         asked, but logind did not reload it (no systemd, or systemctl failed)
//   vistrelo-lid --help | --version
// VISTRELO_LID_ROOT names another root folder for the configuration and for systemctl (for
// tests); pkexec drops it from the environment and sets PKEXEC_UID, so the privileged run always
// works on the machine's own /etc and runs its own systemctl.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/system/lid/logind_config.h"

namespace {

std::filesystem::path configurationRoot() {
  const char* root = std::getenv("VISTRELO_LID_ROOT");
  return root && *root && !std::getenv("PKEXEC_UID") ? root : "/";
}

// By its own path, never through PATH: merged-/usr systems have it in /usr/bin, older ones in /bin.
std::filesystem::path systemctl(const std::filesystem::path& root) {
  for (const char* path : {"usr/bin/systemctl", "bin/systemctl"}) {
    if (access((root / path).c_str(), X_OK) == 0) return root / path;
  }
  return {};
}

// logind reads its configuration again on SIGHUP.
bool reloadLogind(const std::filesystem::path& root) {
  const auto program = systemctl(root);
  if (program.empty()) return false;
  const pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), "systemctl", "kill", "--signal=SIGHUP", "systemd-logind.service", nullptr);
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr const char* usage =
    "Usage: vistrelo-lid [set 0|1]\n"
    "  or:  vistrelo-lid --help | --version\n";

constexpr const char* help =
    "\n"
    "The closed-lid setting of Vistrelo: whether logind ignores the lid switch, so the computer\n"
    "keeps running with its lid closed.\n"
    "\n"
    "Commands:\n"
    "  (none)     print \"SleepDisabled 1\" when logind ignores the lid switch, else\n"
    "             \"SleepDisabled 0\"\n"
    "  set 1      write the logind drop-in that ignores the lid switch and have logind reload\n"
    "  set 0      remove that drop-in and have logind reload\n"
    "  The set commands need root; the Vistrelo app runs them through pkexec.\n"
    "\n"
    "Exit status: 0 on success; 1 when the drop-in cannot be changed; 2 for a command line that\n"
    "makes no sense; 3 when the drop-in is as asked but logind did not reload it, so it counts\n"
    "from logind's next start.\n"
    "\n"
    "Files:\n"
    "  /etc/systemd/logind.conf.d/90-vistrelo-lid.conf   the drop-in (HandleLidSwitch=ignore)\n";

int misused() {
  std::fputs(usage, stderr);
  return 2;
}

// --help and --version, when the command line is one of them.
std::optional<int> answerInformation(std::string_view argument) {
  if (argument == "--help") {
    std::printf("%s%s", usage, help);
    return 0;
  }
  if (argument == "--version") {
    std::puts("vistrelo-lid " VISTRELO_VERSION);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // pkexec passes the caller's umask on; what this writes as root must not take it.
  umask(022);
  const auto root = configurationRoot();
  if (argc == 1) {
    std::printf("SleepDisabled %d\n", vistrelo::lidSwitchIgnored(root) ? 1 : 0);
    return 0;
  }
  if (argc == 2) {
    if (const auto status = answerInformation(argv[1])) return *status;
  }
  if (argc != 3 || std::string_view(argv[1]) != "set" ||
      (std::string_view(argv[2]) != "0" && std::string_view(argv[2]) != "1")) {
    return misused();
  }
  const bool on = argv[2][0] == '1';
  if (const auto why = vistrelo::setLidSwitchIgnored(root, on)) {
    std::fprintf(stderr, "vistrelo-lid: %s\n", why->c_str());
    return 1;
  }
  if (!reloadLogind(root)) {
    std::fprintf(stderr, "vistrelo-lid: %s %s, but logind did not reload its configuration (no systemd, or systemctl "
                 "failed); logind reads it at its next start\n", vistrelo::dropInFile(root).c_str(), on ? "is written" : "is removed");
    return 3;
  }
  return 0;
}
