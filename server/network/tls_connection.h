#pragma once
// A connection whose TLS runs on the socket itself: OpenSSL reads and writes the descriptor, and
// the loop only says when it is readable or writable. A record goes from the caller's bytes,
// encrypted once, straight into the kernel, or the kernel encrypts it where it offers TLS.

#include <openssl/ssl.h>

#include <asio/ip/tcp.hpp>
#include <memory>

#include "server/network/transport.h"

namespace vistrelo {

/// A server-side connection on the accepted socket, its handshake run by the first receive;
/// none when OpenSSL cannot make one. The process must ignore SIGPIPE: OpenSSL writes the
/// socket with write(2), which raises it when the peer is gone.
[[nodiscard]] std::shared_ptr<Connection> makeTlsConnection(asio::ip::tcp::socket socket, SSL_CTX* tls);

}  // namespace vistrelo
