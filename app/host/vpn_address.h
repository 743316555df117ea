#pragma once
// The computer's address on a Tailscale network, which phones outside the LAN can reach.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vistrelo {

/// The first address inside 100.64.0.0/10, Tailscale's range, as dotted decimal. Addresses
/// are most significant byte first; interfaces and their state do not matter.
[[nodiscard]] std::optional<QString> vpnAddressIn(const std::vector<std::uint32_t>& addresses);

}  // namespace vistrelo
