#pragma once
// A recording twin of the transport: tests feed receives and read back what was sent.

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/network/transport.h"

namespace vistrelo::test {

class FakeTransport : public Transport, public std::enable_shared_from_this<FakeTransport> {
 public:
  /// A connection whose cancel completes on a later turn of q, as the real one's does.
  explicit FakeTransport(asio::io_context& q, std::optional<std::string> host = "10.0.0.2")
      : q_(q), host_(std::move(host)) {}

  std::optional<std::string> remoteHost() const override { return host_; }
  void setStateHandler(StateHandler handler) override { stateHandler = std::move(handler); }
  void start() override { started = true; }
  void receive(std::size_t, std::size_t maximum, ReceiveHandler handler) override {
    receiveMaximum = maximum;
    pendingReceive = std::move(handler);
  }
  void send(std::vector<Chunk> pieces, SendHandler handler) override {
    std::string message;
    for (const auto& piece : pieces) message += *piece;
    sent.push_back(std::move(message));
    pendingSend = std::move(handler);
  }
  /// As the real transport does: never inside the caller, but on a later turn of q, the state
  /// is reported once and the pending operations fail.
  void cancel() override {
    ++cancels;
    asio::post(q_, [self = shared_from_this()] {
      if (!self->ended && self->stateHandler) {
        self->ended = true;
        std::exchange(self->stateHandler, nullptr)(State::cancelled);
      }
      self->deliver({}, false, std::make_error_code(std::errc::operation_canceled));
      self->sendDone(std::make_error_code(std::errc::operation_canceled));
    });
  }

  /// Completes the pending receive with these bytes.
  void deliver(std::string_view data, bool finished = false, std::error_code error = {}) {
    auto handler = std::exchange(pendingReceive, nullptr);
    if (handler) handler(data, finished, error);
  }
  /// Completes the pending send.
  void sendDone(std::error_code error = {}) {
    auto handler = std::exchange(pendingSend, nullptr);
    if (handler) handler(error);
  }
  [[nodiscard]] bool reading() const { return static_cast<bool>(pendingReceive); }
  [[nodiscard]] bool cancelled() const { return cancels > 0; }

  StateHandler stateHandler;
  ReceiveHandler pendingReceive;
  SendHandler pendingSend;
  std::vector<std::string> sent;
  std::size_t receiveMaximum = 0;
  int cancels = 0;
  bool started = false;
  bool ended = false;

 private:
  asio::io_context& q_;
  std::optional<std::string> host_;
};

}  // namespace vistrelo::test
