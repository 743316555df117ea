#pragma once
// The process-wide state of the network side: configuration fixed at start-up apart from the
// state that moves while serving. Touched only on q.

#include <asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "server/network/guards.h"
#include "server/network/reply.h"
#include "server/network/transport.h"

namespace vistrelo {

struct Conn;
struct Req;

using Clock = std::chrono::steady_clock;
using Task = std::function<void()>;

/// A one-shot timer on q that can be started again; starting it again drops the pending task.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void start(Clock::duration delay, Task task) = 0;
};

/// The routes that other subsystems serve. An unset route is not served yet (404).
struct Routes {
  /// The answer to a POST under /pair/, or none to leave the request alone.
  std::function<std::optional<Reply>(const Conn&, const Req&)> pair;
  /// Takes over the connection of an authorised GET /stream.
  std::function<void(const std::shared_ptr<Conn>&)> stream;
  /// Queues one POST /input body to be carried out off the network queue; false when the
  /// queue is full and the body was not taken.
  std::function<bool(std::string body)> input;
  /// The error word for a POST /input body that this computer cannot carry out at all, asked
  /// before it is queued; none for every other body. Unset: every body is queued.
  std::function<std::optional<std::string>(std::string_view body)> refuseInput;
};

struct Server {
  asio::io_context& q;
  Config config;
  std::string fingerprint;
  std::string computerName;  // for /hello and DNS-SD, read once at start-up
  Devices trusted;
  std::list<std::shared_ptr<Conn>> conns;  // in order of acceptance
  Routes routes;
  /// Runs a task on q after a delay. A seam: logic tests record the delays instead of waiting.
  std::function<void(Clock::duration, Task)> after;
  /// Makes a restartable timer, for deadlines that move with every request (the same seam;
  /// when unset, timers are made on top of after).
  std::function<std::unique_ptr<Timer>()> newTimer;
  /// The greeting for callers without a trusted token, made once: it never changes.
  std::string anonymousGreeting;
  /// The LAN addresses shown by /hello (a seam for the same reason).
  std::function<std::vector<std::string>()> lanAddresses;
};

/// Runs tasks on q with asio timers.
[[nodiscard]] std::function<void(Clock::duration, Task)> asioTimers(asio::io_context& q);
[[nodiscard]] std::function<std::unique_ptr<Timer>()> asioTimerMaker(asio::io_context& q);

/// A restartable timer on top of after: a task started before the latest start does not run.
[[nodiscard]] std::unique_ptr<Timer> timerOn(const std::function<void(Clock::duration, Task)>& after);

}  // namespace vistrelo
