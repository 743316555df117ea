#include "base/crypto.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vistrelo {
namespace {

// The hashes and the comparison are the self-test's tables (base/base_checks.cpp).

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDiffer) {
  const std::optional<std::string> first = randomBytes(32);
  const std::optional<std::string> second = randomBytes(32);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(randomBytes(0), std::string{});
}

}  // namespace
}  // namespace vistrelo
