#pragma once
// The self-test mode: quick checks of the pure functions, run by "--selftest".

#include <functional>
#include <string>
#include <vector>

namespace vistrelo {

/// One check: a short label and the test itself.
struct Check {
  std::string label;
  std::function<bool()> passes;
};

/// The checks of the core: parsing, guards, hashing and address keys.
[[nodiscard]] std::vector<Check> coreChecks();

/// Runs the checks in order and stops at the first failure, printing "selftest FAIL (line N)
/// label" with its 1-based position; prints "selftest ok" when all pass. The exit status.
[[nodiscard]] int selftest(const std::vector<std::vector<Check>>& groups);

}  // namespace vistrelo
