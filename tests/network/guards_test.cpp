#include "server/network/guards.h"

#include <gtest/gtest.h>

#include <optional>

namespace vistrelo {
namespace {

// The host, origin and token guards are the self-test's tables (server/network/network_checks.cpp).

TEST(PortNumber, ReadsDecimalsUpTo65535) {
  EXPECT_EQ(portNumber("8080"), 8080);
  EXPECT_EQ(portNumber("+0"), 0);
  EXPECT_EQ(portNumber("00065535"), 65535);
  for (const char* refused : {"", "+", "65536", "-1", "8o8o", " 80", "++80", "99999999999999999"}) {
    EXPECT_EQ(portNumber(refused), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace vistrelo
