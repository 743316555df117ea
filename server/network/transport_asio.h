#pragma once
// The transport on asio and OpenSSL: TLS 1.3 only, over an IPv6 socket that also takes IPv4.

#include <asio/io_context.hpp>
#include <cstdint>
#include <memory>

#include "server/network/tls_identity.h"
#include "server/network/transport.h"

namespace vistrelo {

/// A listener on every interface, or null when the port cannot be used.
[[nodiscard]] std::unique_ptr<Listener> makeAsioListener(asio::io_context& q, std::uint16_t port,
                                                         const TlsIdentity& identity);

}  // namespace vistrelo
