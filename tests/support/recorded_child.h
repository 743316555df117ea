#pragma once
// A program the test starts, its standard output read line by line on a thread of its own;
// it is ended with the test, or with the test program should that die first.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.h"
#include "tests/support/output_lines.h"

extern char** environ;

namespace vistrelo::test {

class RecordedChild {
 public:
  explicit RecordedChild(std::vector<std::string> command) : output_(start(std::move(command), pid_)) {}
  ~RecordedChild() { end(); }
  RecordedChild(const RecordedChild&) = delete;
  RecordedChild& operator=(const RecordedChild&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }

  /// Ends the program and waits for it; one that ignores the request (mutter may, for seconds)
  /// is killed after 5 seconds.
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         waitpid(pid_, nullptr, WNOHANG) == 0;) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

  /// Waits for a line from the index `from` on that matches; its index, or none after the timeout.
  std::optional<std::size_t> waitForLine(const std::function<bool(const std::string&)>& matches, std::size_t from = 0,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return output_.waitFor(matches, from, timeout);
  }

  /// The lines so far.
  [[nodiscard]] std::vector<std::string> lines() const { return output_.lines(); }

 private:
  // Starts the command under setpriv, its standard output into a pipe; the pipe's reading end.
  static int start(std::vector<std::string> command, pid_t& pid) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<std::string> args{"setpriv", "--pdeathsig", "KILL", "--"};
    args.insert(args.end(), command.begin(), command.end());
    auto argv = cStrings(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    return fds[0];
  }

  pid_t pid_ = -1;
  OutputLines output_;  // after pid_, which its start sets
};

}  // namespace vistrelo::test
