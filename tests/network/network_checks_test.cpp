#include "server/network/network_checks.h"

#include <gtest/gtest.h>

#include "tests/support/checks.h"

namespace vistrelo {
namespace {

TEST(NetworkChecks, EveryCheckPasses) { test::expectEveryCheckPasses(coreChecks()); }

}  // namespace
}  // namespace vistrelo
