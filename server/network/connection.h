#pragma once
// Accepted connections: admission, the read-parse-answer loop with its deadlines, and the
// framing of every ordinary response.

#include <memory>
#include <string>
#include <string_view>

#include "server/network/server.h"

namespace vistrelo {

/// One accepted connection, shared by the list, its timers and its completions.
struct Conn {
  std::shared_ptr<Transport> c;  // the byte stream the connection reads and writes
  std::string ip;       // address key: connection limits and pairing failures count by it
  std::string shownIP;  // the peer's address as text, for messages
  Clock::time_point started;
  bool completed = false;  // a complete request has been parsed
  bool keep = true;        // keep the connection after the current response
  bool streaming = false;
  bool armed = false;      // an idle deadline is pending for the current request slot
  bool inFlight = false;   // a request is being handled
  std::string device;      // token hash of the trusted phone the last request proved, or empty
  std::uint64_t gen = 0;   // requests parsed so far; identifies the slot a deadline belongs to
  std::string buf;         // received bytes not yet taken by a request
  std::unique_ptr<Timer> deadline;  // one per connection, restarted for every request slot

  /// Whether the last request carried a trusted token.
  [[nodiscard]] bool authed() const { return !device.empty(); }
};

inline constexpr std::size_t maxConnsPerAddress = 16;
inline constexpr std::size_t maxConns = 32;

/// Admits a newly accepted connection, or cancels it when a limit is reached.
void serve(Server& server, std::shared_ptr<Transport> connection);

/// Closes every connection whose phone is no longer trusted, a stream included: a phone blocked
/// or removed is out at once, not at its next request.
void closeUntrusted(Server& server);

/// Reads, parses and dispatches the next request on the connection.
void next(Server& server, const std::shared_ptr<Conn>& conn);

/// Frames and sends one complete response; then reads on or closes as keep says.
void respond(Server& server, const std::shared_ptr<Conn>& conn, int code,
             std::string_view contentType = "text/plain", std::string body = {});

/// The head of an ordinary response: status line and the four headers, in that order (a 401
/// also names the Bearer scheme), with room reserved for as many bytes more.
[[nodiscard]] std::string responseHead(int code, std::string_view contentType,
                                       std::size_t contentLength, bool keep, std::size_t room = 0);

/// IPv4 and unparsable text unchanged; an IPv6 address as the hex of its first 8 bytes (its /64).
[[nodiscard]] std::string ipKey(std::string_view address);

}  // namespace vistrelo
