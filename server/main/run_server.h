#pragma once
// Start-up in its fixed order, then the network loop for good.

#include <cstdint>

namespace vistrelo {

/// Prepares everything, opens the listener on the port (0: any free one) and runs q until the
/// process is ended.
[[noreturn]] void runServer(std::uint16_t port);

}  // namespace vistrelo
