#pragma once
// A serial queue off q: an io_context run by a thread of its own, named so it shows in top -H.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <thread>

namespace vistrelo {

/// Runs the tasks posted to its context one at a time, in order, until it is destroyed.
class SerialQueue {
 public:
  /// The thread's name: at most 15 characters, as Linux keeps them.
  explicit SerialQueue(const char* name);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  [[nodiscard]] asio::io_context& context() { return context_; }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace vistrelo
