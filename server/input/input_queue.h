#pragma once
// The input queue iq: remote input runs there, one command at a time, off the network queue.

#include <asio/io_context.hpp>
#include <functional>
#include <string>

#include "server/input/handle_input.h"
#include "server/input/input_backlog.h"
#include "server/network/serial_queue.h"

namespace vistrelo {

/// iq: a serial queue on its own thread "vistrelo.input".
class InputQueue {
 public:
  [[nodiscard]] asio::io_context& iq() { return queue_.context(); }

 private:
  SerialQueue queue_{"vistrelo.input"};
};

/// The POST /input route: queues handleInput of each body on iq, in arrival order, and returns
/// true; returns false and queues nothing while the commands waiting there are at a limit.
[[nodiscard]] std::function<bool(std::string)> inputRoute(asio::io_context& iq, Input& input,
                                                          BacklogLimits limits = {});

/// The lock-screen route of the connection layer: the session locked, posted on iq like all input.
[[nodiscard]] std::function<void()> lockScreenRoute(asio::io_context& iq, Input& input);

}  // namespace vistrelo
