#include "tests/support/tls_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "base/hex.h"

namespace vistrelo::test {

namespace {

using Clock = std::chrono::steady_clock;

// The address and port as a socket address; none when the address is not a numeric one.
std::optional<std::pair<sockaddr_storage, socklen_t>> socketAddress(const std::string& address, std::uint16_t port) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    return std::pair{storage, socklen_t{sizeof *v4}};
  }
  if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    return std::pair{storage, socklen_t{sizeof *v6}};
  }
  return std::nullopt;
}

}  // namespace

TlsContext tlsClientContext() {
  TlsContext context(SSL_CTX_new(TLS_client_method()));
  if (!context) return nullptr;
  SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(context.get(), TLS1_3_VERSION);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
  return context;
}

TlsClient::TlsClient(std::uint16_t port, const std::string& address) : own_(tlsClientContext()) {
  open(own_.get(), port, address);
}

TlsClient::TlsClient(SSL_CTX* shared, std::uint16_t port, const std::string& address) {
  open(shared, port, address);
}

// The handshake blocks; only then does the socket stop blocking, so that every later call can
// keep to its timeout. Without Nagle's algorithm, as a phone's requests go out at once.
void TlsClient::open(SSL_CTX* context, std::uint16_t port, const std::string& address) {
  // A server that refuses a connection resets it; writing to it must fail, not end the program.
  ::signal(SIGPIPE, SIG_IGN);
  auto peer = socketAddress(address, port);
  if (!context || !peer) return;
  fd_ = socket(peer->first.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&peer->first), peer->second) != 0) return;
  SSL* ssl = SSL_new(context);
  if (!ssl) return;
  SSL_set_fd(ssl, fd_);
  if (SSL_connect(ssl) != 1) {
    SSL_free(ssl);
    return;
  }
  ssl_ = ssl;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

TlsClient::~TlsClient() {
  if (ssl_) SSL_free(ssl_);
  if (fd_ >= 0) close(fd_);
}

std::string TlsClient::fingerprint() const {
  if (!ssl_) return {};
  X509* certificate = SSL_get1_peer_certificate(ssl_);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const bool digested = certificate && X509_digest(certificate, EVP_sha256(), digest, &size) == 1;
  X509_free(certificate);
  return digested ? hex(std::span<const unsigned char>(digest, size)) : std::string();
}

const char* TlsClient::protocol() const { return ssl_ ? SSL_get_version(ssl_) : ""; }

// Whether the socket is ready for the events before the deadline (at once, if it has passed).
bool TlsClient::await(short events, Clock::time_point deadline) const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd ready{fd_, events, 0};
  return poll(&ready, 1, static_cast<int>(std::max(left, 0ms).count())) > 0;
}

bool TlsClient::send(std::string_view bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (ssl_ && !bytes.empty()) {
    const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    // A write the socket cannot take yet is retried with the same bytes, as OpenSSL requires.
    const int error = SSL_get_error(ssl_, n);
    if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return false;
    if (!await(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, deadline)) return false;
  }
  return ssl_ != nullptr;
}

// One SSL_read, waiting while the TLS layer wants more bytes (it may be busy with records that
// carry no data, such as session tickets). It waits before reading when nothing is buffered, so
// an answer that is not there yet costs one poll, not a failed read as well. Bytes read, 0 when
// the connection ended, -1 on a timeout.
int TlsClient::readBefore(char* into, int size, Clock::time_point deadline) {
  for (;;) {
    if (!SSL_has_pending(ssl_) && !await(POLLIN, deadline)) return -1;
    const int n = SSL_read(ssl_, into, size);
    if (n > 0) return n;
    if (SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ) return 0;
  }
}

// Appends what the server sends before the deadline; false when nothing more came.
bool TlsClient::fill(Clock::time_point deadline) {
  if (!ssl_) return false;
  char chunk[16384];
  const int n = readBefore(chunk, sizeof chunk, deadline);
  if (n <= 0) return false;
  pending_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<Response> TlsClient::read(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(deadline)) return std::nullopt;
  }
  Response response;
  response.head = pending_.substr(0, end);
  response.status = std::atoi(response.head.c_str() + 9);
  std::size_t start = response.head.find("\r\n");
  while (start != std::string::npos) {
    auto stop = response.head.find("\r\n", start + 2);
    auto line = response.head.substr(start + 2, stop == std::string::npos ? std::string::npos : stop - start - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      auto name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      response.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    start = stop;
  }
  auto size = static_cast<std::size_t>(std::atoll(response.headers["content-length"].c_str()));
  while (pending_.size() < end + 4 + size) {
    if (!fill(deadline)) return std::nullopt;
  }
  response.body = pending_.substr(end + 4, size);
  pending_.erase(0, end + 4 + size);
  return response;
}

std::optional<Response> TlsClient::request(const std::string& method, const std::string& path,
                                           const std::map<std::string, std::string>& headers, const std::string& body) {
  if (!send(requestText(method, path, headers, body))) return std::nullopt;
  return read();
}

std::string TlsClient::readSome(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (pending_.size() < count && Clock::now() < deadline && fill(deadline)) {
  }
  auto some = pending_.substr(0, count);
  pending_.erase(0, some.size());
  return some;
}

bool TlsClient::closedWithin(std::chrono::milliseconds timeout) {
  if (!ssl_) return true;
  char byte;
  return readBefore(&byte, 1, Clock::now() + timeout) == 0;
}

std::string requestText(const std::string& method, const std::string& path,
                        const std::map<std::string, std::string>& headers, const std::string& body) {
  std::string text = method + " " + path + " HTTP/1.1\r\n";
  if (!headers.contains("Host")) text += "Host: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

}  // namespace vistrelo::test
