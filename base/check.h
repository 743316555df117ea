#pragma once
// One check of the self-test ("--selftest"): each subsystem offers its own.

#include <functional>
#include <string>

namespace vistrelo {

/// One check: a short label and the test itself.
struct Check {
  std::string label;
  std::function<bool()> passes;
};

}  // namespace vistrelo
