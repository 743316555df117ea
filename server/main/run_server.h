#pragma once
// Start-up in its fixed order, then the network loop for good.

#include <cstdint>

#include "base/result.h"

namespace vistrelo {

/// Prepares everything, opens the listener on the port (0: any free one) and runs q until the
/// process is ended. Returns only when start-up fails: what failed, as its Error line, and why.
[[nodiscard]] Problem runServer(std::uint16_t port);

}  // namespace vistrelo
