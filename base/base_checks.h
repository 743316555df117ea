#pragma once
// The shared base's part of the self-test.

#include <vector>

#include "base/check.h"

namespace vistrelo {

/// Hashes against the standard vectors, the constant-time comparison and hexadecimal text.
[[nodiscard]] std::vector<Check> baseChecks();

}  // namespace vistrelo
