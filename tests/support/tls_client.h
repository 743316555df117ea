#pragma once
// A real TLS 1.3 client of the server, for the tests and the benchmarks alike: one connection
// to loopback (or any address given), blocking calls that each give up after a timeout, and
// answers framed by their Content-Length. It trusts any certificate, the server's being
// self-signed; a test that cares reads the fingerprint itself.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

namespace vistrelo::test {

using namespace std::chrono_literals;

struct TlsContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using TlsContext = std::unique_ptr<SSL_CTX, TlsContextFree>;

/// A client context for TLS 1.3 alone, in which every handshake is a full one; one context can
/// serve many connections, on any thread.
[[nodiscard]] TlsContext tlsClientContext();

/// A response as read off the wire.
struct Response {
  int status = 0;
  std::string head;  // status line and headers, without the blank line
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

/// One TLS connection. Closing it sends no close_notify, as a phone that goes away would not.
class TlsClient {
 public:
  /// Connects and completes the handshake, on a context of its own.
  explicit TlsClient(std::uint16_t port, const std::string& address = "127.0.0.1");
  /// The same on a context shared with other connections; it must outlive this one.
  TlsClient(SSL_CTX* shared, std::uint16_t port, const std::string& address = "127.0.0.1");
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  /// Whether the TCP connection and the TLS handshake succeeded.
  [[nodiscard]] bool connected() const { return ssl_ != nullptr; }
  /// The hex SHA-256 of the server certificate's DER bytes.
  [[nodiscard]] std::string fingerprint() const;
  [[nodiscard]] const char* protocol() const;

  /// Writes all the bytes; false when the connection failed or stayed full for the timeout.
  bool send(std::string_view bytes, std::chrono::milliseconds timeout = 10s);
  /// Reads one response framed by its Content-Length (none: no body); none on a timeout or a
  /// closed connection.
  std::optional<Response> read(std::chrono::milliseconds timeout = 10s);
  /// Sends a request with Host 127.0.0.1 and reads its response.
  std::optional<Response> request(const std::string& method, const std::string& path,
                                  const std::map<std::string, std::string>& headers = {},
                                  const std::string& body = {});
  /// Reads up to count bytes as they come; what arrived before the timeout.
  std::string readSome(std::size_t count, std::chrono::milliseconds timeout = 10s);
  /// Whether the server closes the connection within the timeout (without sending anything).
  bool closedWithin(std::chrono::milliseconds timeout);

 private:
  void open(SSL_CTX* context, std::uint16_t port, const std::string& address);
  bool await(short events, std::chrono::steady_clock::time_point deadline) const;
  int readBefore(char* into, int size, std::chrono::steady_clock::time_point deadline);
  bool fill(std::chrono::steady_clock::time_point deadline);

  TlsContext own_;
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  std::string pending_;
};

/// A plain request's text with Host 127.0.0.1.
[[nodiscard]] std::string requestText(const std::string& method, const std::string& path,
                                      const std::map<std::string, std::string>& headers = {},
                                      const std::string& body = {});

}  // namespace vistrelo::test
