#pragma once
// A blocking HTTPS/1.1 client over TLS 1.3 that trusts a server by its certificate's
// fingerprint, which the caller pins, rather than by a certificate authority.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

namespace vistrelo::phone {

/// Where the server listens: a host (an IPv6 one without brackets) and a port.
struct Endpoint {
  std::string host;
  std::string port;
  /// HOST:PORT as the user typed it, the key under which the server is remembered.
  [[nodiscard]] std::string text() const;
};

/// "HOST:PORT" or "[V6]:PORT"; none when either part is missing.
[[nodiscard]] std::optional<Endpoint> parseEndpoint(std::string_view text);

/// One response: status, lower-case header names, and the body framed by Content-Length.
struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

class HttpsClient {
 public:
  HttpsClient() = default;
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  /// Connects and completes a TLS 1.3 handshake; empty on success, else what went wrong.
  [[nodiscard]] std::string connect(const Endpoint& endpoint);
  /// The hex SHA-256 of the server certificate's DER bytes.
  [[nodiscard]] const std::string& fingerprint() const { return fingerprint_; }

  /// Sends a request (a bearer token when given) and reads its whole response.
  [[nodiscard]] std::optional<Reply> request(std::string_view method, std::string_view path,
                                             std::string_view body = {}, std::string_view token = {});
  /// Sends a request and reads only its status line and headers, for responses without an end.
  [[nodiscard]] std::optional<Reply> requestHead(std::string_view method, std::string_view path,
                                                 std::string_view token = {});
  /// Reads up to and including the delimiter; the text before it.
  [[nodiscard]] std::optional<std::string> readUntil(std::string_view delimiter);
  [[nodiscard]] std::optional<std::string> readExactly(std::size_t count);

 private:
  bool sendRequest(std::string_view method, std::string_view path, std::string_view body,
                   std::string_view token);
  bool send(std::string_view bytes);
  bool fill();
  std::optional<Reply> head();

  int fd_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string host_;  // the Host header: the numeric address connected to, with the port
  std::string fingerprint_;
  std::string pending_;
};

}  // namespace vistrelo::phone
