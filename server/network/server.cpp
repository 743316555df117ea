#include "server/network/server.h"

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

namespace {

class AsioTimer : public Timer {
 public:
  explicit AsioTimer(asio::io_context& q) : timer_(q) {}
  void start(Clock::duration delay, Task task) override {
    timer_.expires_after(delay);
    timer_.async_wait([task = std::move(task)](std::error_code error) {
      if (!error) task();
    });
  }

 private:
  asio::steady_timer timer_;
};

class AfterTimer : public Timer {
 public:
  explicit AfterTimer(const std::function<void(Clock::duration, Task)>& after) : after_(after) {}
  void start(Clock::duration delay, Task task) override {
    after_(delay, [starts = starts_, started = ++*starts_, task = std::move(task)] {
      if (*starts == started) task();
    });
  }

 private:
  const std::function<void(Clock::duration, Task)>& after_;
  std::shared_ptr<std::uint64_t> starts_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace

std::unique_ptr<Timer> timerOn(const std::function<void(Clock::duration, Task)>& after) {
  return std::make_unique<AfterTimer>(after);
}

std::function<std::unique_ptr<Timer>()> asioTimerMaker(asio::io_context& q) {
  return [&q] { return std::make_unique<AsioTimer>(q); };
}

}  // namespace vistrelo
