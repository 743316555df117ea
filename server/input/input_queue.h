#pragma once
// The input queue iq: remote input runs there, one command at a time, off the network queue.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <string>
#include <thread>

#include "server/input/handle_input.h"

namespace vistrelo {

/// An io_context run by its own thread "vistrelo.input" until the queue is destroyed.
class InputQueue {
 public:
  InputQueue();
  ~InputQueue();
  InputQueue(const InputQueue&) = delete;
  InputQueue& operator=(const InputQueue&) = delete;

  [[nodiscard]] asio::io_context& iq() { return iq_; }

 private:
  asio::io_context iq_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

/// The POST /input route: queues handleInput of each body on iq, in arrival order.
[[nodiscard]] std::function<void(std::string)> inputRoute(asio::io_context& iq, Input& input);

/// The lock-screen route of the connection layer: the lock keystroke, posted on iq like all input.
[[nodiscard]] std::function<void()> lockScreenRoute(asio::io_context& iq, Input& input);

}  // namespace vistrelo
