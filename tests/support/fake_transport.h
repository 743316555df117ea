#pragma once
// A recording twin of the transport: tests feed receives and read back what was sent.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/network/transport.h"

namespace vistrelo::test {

class FakeConnection : public Connection {
 public:
  explicit FakeConnection(std::optional<std::string> host = "10.0.0.2") : host_(std::move(host)) {}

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
  /// As the real transport does: the state is reported once, then pending operations fail.
  void cancel() override {
    ++cancels;
    if (!ended && stateHandler) {
      ended = true;
      stateHandler(State::cancelled);
    }
    deliver({}, false, std::make_error_code(std::errc::operation_canceled));
    sendDone(std::make_error_code(std::errc::operation_canceled));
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
  std::optional<std::string> host_;
};

}  // namespace vistrelo::test
