#pragma once
// A private X server for one test program: Xvfb on a display number it picks itself.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/child_process.h"

extern char** environ;

namespace vistrelo::test {

class Xvfb {
 public:
  /// Starts Xvfb with one screen of the given geometry, e.g. "1600x900x24", plus extra arguments.
  explicit Xvfb(const std::string& screen = "1600x900x24", std::vector<std::string> extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // setpriv ties Xvfb's life to this program's, so a test that dies takes its X server along.
    std::vector<std::string> args{"setpriv", "--pdeathsig", "KILL", "--", "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                  screen, "-nolisten", "tcp", "-noreset", "+extension", "XTEST",
                                  "+extension", "DAMAGE", "+extension", "Composite"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto argv = cStrings(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "setpriv", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  /// ":N", or empty when Xvfb did not start.
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

/// Starts an X server on a display number far above those Xvfb picks for itself, so that after
/// it ends no other test's X server takes the number before the test starts the next one on it.
/// Its display name, or empty.
inline std::string startHighDisplay(std::optional<Xvfb>& x, const std::string& screen = "1600x900x24",
                                    std::vector<std::string> extra = {}) {
  std::mt19937 random(std::random_device{}());
  for (int tries = 0; tries < 20; ++tries) {
    auto arguments = extra;
    arguments.push_back(":" + std::to_string(1000 + random() % 30000));
    x.emplace(screen, arguments);
    if (!x->display().empty()) return x->display();
  }
  return {};
}

}  // namespace vistrelo::test
