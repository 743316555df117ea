#include "server/core/server.h"

#include <asio/steady_timer.hpp>

namespace vistrelo {

std::function<void(Clock::duration, Task)> asioTimers(asio::io_context& q) {
  return [&q](Clock::duration delay, Task task) {
    auto timer = std::make_shared<asio::steady_timer>(q, delay);
    timer->async_wait([timer, task = std::move(task)](std::error_code error) {
      if (!error) task();
    });
  };
}

}  // namespace vistrelo
