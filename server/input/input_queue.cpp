#include "server/input/input_queue.h"

#include <asio/post.hpp>
#include <memory>

#include "server/input/keyboard.h"

namespace vistrelo {

std::function<bool(std::string)> inputRoute(asio::io_context& iq, Input& input, BacklogLimits limits) {
  // Shared with the queued commands, which may outlive the route.
  auto backlog = std::make_shared<InputBacklog>(limits);
  return [&iq, &input, backlog](std::string body) {
    if (!backlog->take(body.size())) return false;
    asio::post(iq, [&input, backlog, body = std::move(body)] {
      handleInput(input, body);
      backlog->release(body.size());
    });
    return true;
  };
}

std::function<void()> lockScreenRoute(asio::io_context& iq, Input& input) {
  return [&iq, &input] { asio::post(iq, [&input] { lockScreen(input); }); };
}

}  // namespace vistrelo
