#pragma once
// What the kernel holds unsent for a server's connections, as ss(8) reports it: the bytes a slow
// phone has yet to be sent, for the tests and the benchmarks alike.

#include <cstdint>
#include <vector>

namespace vistrelo::test {

/// The unsent bytes of each established TCP connection from that local port, in the order ss
/// lists them; none when it lists no such connection.
[[nodiscard]] std::vector<long> unsentFrom(std::uint16_t port);

}  // namespace vistrelo::test
