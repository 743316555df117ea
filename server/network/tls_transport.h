#pragma once
// A connection whose TLS runs on the socket itself: OpenSSL reads the descriptor, and the loop
// only says when it is readable or writable. Records are sealed from the caller's bytes a few
// at a time and sent in one call each while the socket is writable, or, where the kernel offers
// TLS, OpenSSL hands the kernel the plaintext to seal as it sends.

#include <openssl/ssl.h>

#include <asio/ip/tcp.hpp>
#include <memory>

#include "server/network/transport.h"

namespace vistrelo {

/// A server-side connection on the accepted socket, its handshake run by the first receive;
/// none when OpenSSL cannot make one. The process must ignore SIGPIPE: OpenSSL writes the
/// socket with write(2), which raises it when the peer is gone.
[[nodiscard]] std::shared_ptr<Transport> makeTlsTransport(asio::ip::tcp::socket socket, SSL_CTX* tls);

}  // namespace vistrelo
