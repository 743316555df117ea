#pragma once
// Runs a subsystem's self-test checks under the unit tests, so a case lives in one table: the
// check's, which "--selftest" runs on the installed program as well.

#include <vector>

#include <gtest/gtest.h>

#include "base/check.h"

namespace vistrelo::test {

inline void expectEveryCheckPasses(const std::vector<Check>& checks) {
  for (const auto& check : checks) EXPECT_TRUE(check.passes()) << check.label;
}

}  // namespace vistrelo::test
