#pragma once
// The transport on asio and OpenSSL: TLS 1.3 only, over an IPv6 socket that also takes IPv4.

#include <asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <system_error>

#include "server/network/tls_identity.h"
#include "server/network/transport.h"

namespace vistrelo {

/// A listener on every interface, or why there is none: the system's error for the port, or
/// invalid_argument when the TLS layer refuses the identity.
struct Listening {
  std::unique_ptr<Listener> listener;
  std::error_code error;
};

/// Listens on the port; 0 takes any free one, which the listener's port() then tells.
[[nodiscard]] Listening makeAsioListener(asio::io_context& q, std::uint16_t port, const TlsIdentity& identity);

}  // namespace vistrelo
