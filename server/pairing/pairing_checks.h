#pragma once
// The pairing side's share of the self-test.

#include <vector>

#include "base/check.h"

namespace vistrelo {

/// The commitment, the lock-out arithmetic, location parsing and automatic-opening waits.
[[nodiscard]] std::vector<Check> pairingChecks();

}  // namespace vistrelo
