#include "server/input/input_checks.h"

#include <gtest/gtest.h>

#include "tests/support/checks.h"

namespace vistrelo {
namespace {

TEST(InputChecks, EveryCheckPasses) { test::expectEveryCheckPasses(inputChecks()); }

}  // namespace
}  // namespace vistrelo
