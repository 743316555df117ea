#pragma once
// The capture side's part of the self-test.

#include <vector>

#include "base/check.h"

namespace vistrelo {

/// Sleep-setting parsing.
[[nodiscard]] std::vector<Check> captureChecks();

}  // namespace vistrelo
