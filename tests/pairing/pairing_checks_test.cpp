#include "server/pairing/pairing_checks.h"

#include <gtest/gtest.h>

#include "tests/support/checks.h"

namespace vistrelo {
namespace {

TEST(PairingChecks, EveryCheckPasses) { test::expectEveryCheckPasses(pairingChecks()); }

}  // namespace
}  // namespace vistrelo
