#include "base/base_checks.h"

#include <gtest/gtest.h>

#include "tests/support/checks.h"

namespace vistrelo {
namespace {

TEST(BaseChecks, EveryCheckPasses) { test::expectEveryCheckPasses(baseChecks()); }

}  // namespace
}  // namespace vistrelo
