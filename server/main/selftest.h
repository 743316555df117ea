#pragma once
// The self-test mode: quick checks of the pure functions, run by "--selftest".

#include <vector>

#include "base/check.h"

namespace vistrelo {

/// Runs the checks in order and stops at the first failure, printing "selftest FAIL (line N)
/// label" with its 1-based position; prints "selftest ok" when all pass. The exit status.
[[nodiscard]] int selftest(const std::vector<std::vector<Check>>& groups);

}  // namespace vistrelo
