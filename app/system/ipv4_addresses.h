#pragma once
// The computer's own IPv4 addresses, from which Host picks the one on a Tailscale network.

#include <cstdint>
#include <vector>

namespace vistrelo {

/// This computer's IPv4 addresses in the order the system lists its interfaces, most significant
/// byte first; empty when the list is unavailable.
[[nodiscard]] std::vector<std::uint32_t> ipv4Addresses();

}  // namespace vistrelo
