#include "server/network/transport_asio.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/ssl/context.hpp>
#include <asio/steady_timer.hpp>

#include "server/network/tls_transport.h"

namespace vistrelo {
namespace {

using Tcp = asio::ip::tcp;

// Bytes the kernel may hold unsent for one connection: two TLS records, a fraction of a stream
// part. The socket reports itself writable only below this, so a part's send completes once the
// part is nearly on the wire: a slow phone's viewer stays busy and skips pictures instead of the
// kernel queueing seconds of old ones for it. Fast links lose nothing: each wake-up refills it.
constexpr int unsentLimit = 32 * 1024;

// Keep-alive probes from 5 s of silence, every 2 s, so a vanished peer is dropped after 15 s.
void tuneSocket(Tcp::socket& socket) {
  int fd = socket.native_handle();
  int on = 1, idle = 5, interval = 2, count = 5;
  unsigned int userTimeout = 15000;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
  // Responses and stream parts are single messages; waiting to coalesce them only adds latency.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsentLimit, sizeof unsentLimit);
}

class AsioListener : public Listener {
 public:
  AsioListener(asio::io_context& q, Tcp::acceptor acceptor, asio::ssl::context tls)
      : acceptor_(std::move(acceptor)), tls_(std::move(tls)), retry_(q) {}

  void setConnectionHandler(ConnectionHandler handler) override { onConnection_ = std::move(handler); }
  void setFailureHandler(FailureHandler handler) override { onFailure_ = std::move(handler); }
  void start() override { accept(); }
  std::uint16_t port() const override {
    std::error_code ignored;
    return acceptor_.local_endpoint(ignored).port();
  }

 private:
  void accept() {
    acceptor_.async_accept([this](std::error_code error, Tcp::socket socket) {
      if (error) return acceptFailed(error);
      tuneSocket(socket);
      if (auto connection = makeTlsTransport(std::move(socket), tls_.native_handle())) onConnection_(std::move(connection));
      accept();
    });
  }

  // Errors that belong to one connection, or to a passing shortage, do not end the listener.
  void acceptFailed(std::error_code error) {
    switch (error.value()) {
      case ECONNABORTED:
      case EPROTO:
      case EPERM:
        return accept();
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        retry_.expires_after(std::chrono::milliseconds(100));
        retry_.async_wait([this](std::error_code) { accept(); });
        return;
      default:
        onFailure_(error.message());
    }
  }

  Tcp::acceptor acceptor_;
  asio::ssl::context tls_;
  asio::steady_timer retry_;
  ConnectionHandler onConnection_;
  FailureHandler onFailure_;
};

std::optional<asio::ssl::context> tlsContext(const TlsIdentity& identity) {
  asio::ssl::context tls(asio::ssl::context::tls_server);
  SSL_CTX* native = tls.native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_3_VERSION) != 1) return std::nullopt;
  if (SSL_CTX_use_certificate(native, identity.certificate.get()) != 1) return std::nullopt;
  if (SSL_CTX_use_PrivateKey(native, identity.key.get()) != 1) return std::nullopt;
  SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
  // The stream is nearly all of the bytes, and AES-128-GCM encrypts them 10-19% faster than the
  // AES-256-GCM that many clients list first; the server's order decides.
  if (SSL_CTX_set_ciphersuites(native, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256") != 1)
    return std::nullopt;
  SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE);
  // Where the kernel offers TLS, it encrypts the records as it sends them: no copy through
  // OpenSSL's buffer, and no cipher set-up per record. Elsewhere OpenSSL goes on by itself.
  SSL_CTX_set_options(native, SSL_OP_ENABLE_KTLS);
  // A phone that closes without a close_notify has still finished sending; every message it
  // sends is framed by its own length, so a cut-off one is seen as incomplete anyway.
  SSL_CTX_set_options(native, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Phones resume with stateless tickets; a server-side cache would only grow with every
  // handshake.
  SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_OFF);
  return tls;
}

// All interfaces: an IPv6 socket that also takes IPv4 peers, or plain IPv4 without IPv6.
std::optional<Tcp::acceptor> openAcceptor(asio::io_context& q, std::uint16_t port, std::error_code& error) {
  for (auto protocol : {Tcp::v6(), Tcp::v4()}) {
    Tcp::acceptor acceptor(q);
    error.clear();
    acceptor.open(protocol, error);
    if (error) continue;
    if (protocol == Tcp::v6()) acceptor.set_option(asio::ip::v6_only(false), error);
    acceptor.set_option(Tcp::acceptor::reuse_address(true), error);
    auto any = protocol == Tcp::v6() ? asio::ip::address(asio::ip::address_v6::any())
                                     : asio::ip::address(asio::ip::address_v4::any());
    error.clear();
    acceptor.bind({any, port}, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error) return acceptor;
    if (error != asio::error::address_family_not_supported) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Listening makeAsioListener(asio::io_context& q, std::uint16_t port, const TlsIdentity& identity) {
  auto tls = tlsContext(identity);
  if (!tls) return {.error = std::make_error_code(std::errc::invalid_argument)};
  std::error_code error;
  auto acceptor = openAcceptor(q, port, error);
  if (!acceptor) return {.error = error};
  return {.listener = std::make_unique<AsioListener>(q, std::move(*acceptor), std::move(*tls))};
}

}  // namespace vistrelo
