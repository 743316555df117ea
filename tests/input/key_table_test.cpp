#include "server/input/key_table.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(CommandKey, SuperOnlyWhenTheSettingSaysSoExactly) {
  EXPECT_EQ(commandKeyFrom("super"), CommandKey::super);
  EXPECT_EQ(commandKeyFrom("Super"), CommandKey::control);
  EXPECT_EQ(commandKeyFrom(""), CommandKey::control);
}

}  // namespace
}  // namespace vistrelo
