#pragma once
// The lines a child process writes into a pipe, read on a thread of their own as they come,
// until the pipe ends: when the child and every copy of the pipe's writing end are gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vistrelo::test {

class OutputLines {
 public:
  /// Reads the pipe's reading end, and closes it at the pipe's end; nothing when fd is -1.
  explicit OutputLines(int fd);
  /// Waits for the pipe's end: end the child first.
  ~OutputLines();
  OutputLines(const OutputLines&) = delete;
  OutputLines& operator=(const OutputLines&) = delete;

  /// The index of the first line from `from` on that matches; none after the timeout, or at
  /// the pipe's end without one.
  std::optional<std::size_t> waitFor(const std::function<bool(const std::string&)>& matches, std::size_t from,
                                     std::chrono::milliseconds timeout);
  /// Whether the pipe ended within the timeout, every line before it read.
  bool waitForEnd(std::chrono::milliseconds timeout);
  [[nodiscard]] bool ended() const;
  /// Every line so far.
  [[nodiscard]] std::vector<std::string> lines() const;

 private:
  void read(int fd);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
  std::thread reader_;  // last, so that it starts once the rest is there
};

}  // namespace vistrelo::test
