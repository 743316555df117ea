#pragma once
// The commands received and not yet carried out, bounded by count and by bytes. Typing is slow
// and the network side answers at once, so without a bound a client that sends faster than
// input is carried out (a phone or anyone holding its token) fills memory.

#include <atomic>
#include <cstddef>

namespace vistrelo {

struct BacklogLimits {
  std::size_t commands = 512;
  std::size_t bytes = 1 << 20;
};

/// Room is taken on the network queue as a command is queued and given back on the input queue
/// once it is carried out.
class InputBacklog {
 public:
  explicit InputBacklog(BacklogLimits limits = {}) : limits_(limits) {}

  /// Counts a command of this size in and returns true, or returns false and counts nothing
  /// when it would go over either bound. Called from one thread only.
  [[nodiscard]] bool take(std::size_t bytes);
  /// A command of this size has been carried out.
  void release(std::size_t bytes);

 private:
  const BacklogLimits limits_;
  std::atomic<std::size_t> commands_ = 0;
  std::atomic<std::size_t> bytes_ = 0;
};

}  // namespace vistrelo
