#include "server/input/input_queue.h"

#include <pthread.h>

#include <asio/post.hpp>

#include "server/input/keyboard.h"

namespace vistrelo {

InputQueue::InputQueue()
    : work_(asio::make_work_guard(iq_)), thread_([this] {
        pthread_setname_np(pthread_self(), "vistrelo.input");
        iq_.run();
      }) {}

InputQueue::~InputQueue() {
  work_.reset();
  iq_.stop();
  thread_.join();
}

std::function<void(std::string)> inputRoute(asio::io_context& iq, Input& input) {
  return [&iq, &input](std::string body) {
    asio::post(iq, [&input, body = std::move(body)] { handleInput(input, body); });
  };
}

std::function<void()> lockScreenRoute(asio::io_context& iq, Input& input) {
  return [&iq, &input] { asio::post(iq, [&input] { lockKeystroke(input.events); }); };
}

}  // namespace vistrelo
