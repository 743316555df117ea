#pragma once
// A program the test starts, its standard output read line by line on a thread of its own;
// it is ended with the test, or with the test program should that die first.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vistrelo::test {

class RecordedChild {
 public:
  explicit RecordedChild(std::vector<std::string> command) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args{"setpriv", "--pdeathsig", "KILL", "--"};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "setpriv", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] { read(fd); });
  }
  ~RecordedChild() {
    end();
    reader_.join();
  }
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
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    changed_.wait_for(lock, timeout, [&] {
      for (auto i = from; i < lines_.size() && !found; ++i)
        if (matches(lines_[i])) found = i;
      return found || ended_;
    });
    return found;
  }

  /// The lines so far.
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void read(int fd) {
    std::string line;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
      std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < count; ++i) {
        if (buffer[i] != '\n') {
          line += buffer[i];
          continue;
        }
        lines_.push_back(std::exchange(line, {}));
      }
      changed_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

}  // namespace vistrelo::test
