#pragma once
// The network stack as the server sees it: a TLS listener and byte-stream connections whose
// every completion runs on the network queue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vistrelo {

/// A piece of an outgoing message; shared so one encoded frame can go to every viewer uncopied.
using Chunk = std::shared_ptr<const std::string>;

/// The byte stream of one accepted connection, decrypted: what the connection reads and writes.
class Transport {
 public:
  enum class State { failed, cancelled };
  using StateHandler = std::function<void(State)>;
  /// Bytes (possibly none), whether the peer has finished sending, and an error if any.
  using ReceiveHandler = std::function<void(std::string_view data, bool finished, std::error_code)>;
  using SendHandler = std::function<void(std::error_code)>;

  virtual ~Transport() = default;

  /// The peer's host as numeric text, or none when the endpoint is not a host and port.
  [[nodiscard]] virtual std::optional<std::string> remoteHost() const = 0;
  /// Reports failed or cancelled, whichever comes first, exactly once.
  virtual void setStateHandler(StateHandler handler) = 0;
  /// Receives may be asked for at once; the TLS handshake runs inside the first one.
  virtual void start() = 0;
  virtual void receive(std::size_t minimum, std::size_t maximum, ReceiveHandler handler) = 0;
  /// Sends the pieces as one message; sends on one connection are delivered in order.
  virtual void send(std::vector<Chunk> pieces, SendHandler handler) = 0;
  /// Closes the connection; the state handler then reports cancelled.
  virtual void cancel() = 0;
};

class Listener {
 public:
  using ConnectionHandler = std::function<void(std::shared_ptr<Transport>)>;
  using FailureHandler = std::function<void(std::string description)>;

  virtual ~Listener() = default;
  virtual void setConnectionHandler(ConnectionHandler handler) = 0;
  virtual void setFailureHandler(FailureHandler handler) = 0;
  virtual void start() = 0;
  /// The port it really listens on, also when it was asked for any free one.
  [[nodiscard]] virtual std::uint16_t port() const = 0;
};

}  // namespace vistrelo
