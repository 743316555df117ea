#include "server/input/input_queue.h"

#include <asio/post.hpp>

#include "server/input/keyboard.h"

namespace vistrelo {

std::function<void(std::string)> inputRoute(asio::io_context& iq, Input& input) {
  return [&iq, &input](std::string body) {
    asio::post(iq, [&input, body = std::move(body)] { handleInput(input, body); });
  };
}

std::function<void()> lockScreenRoute(asio::io_context& iq, Input& input) {
  return [&iq, &input] { asio::post(iq, [&input] { lockKeystroke(input.events); }); };
}

}  // namespace vistrelo
