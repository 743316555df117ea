#pragma once
// The network side's part of the self-test.

#include <vector>

#include "base/check.h"

namespace vistrelo {

/// Parsing, guards, hashing and address keys.
[[nodiscard]] std::vector<Check> coreChecks();

}  // namespace vistrelo
