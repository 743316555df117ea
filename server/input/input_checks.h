#pragma once
// The input side's part of the self-test.

#include <vector>

#include "base/check.h"

namespace vistrelo {

/// Pointer mapping, key names, modifier flags, cursor decisions and the key table's codes.
[[nodiscard]] std::vector<Check> inputChecks();

}  // namespace vistrelo
