#include "server/input/input_backlog.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(InputBacklog, RefusesWhatWouldGoOverEitherBoundAndCountsNothingThen) {
  InputBacklog backlog({.commands = 3, .bytes = 100});
  EXPECT_TRUE(backlog.take(60));
  EXPECT_FALSE(backlog.take(41)) << "over the bytes";
  EXPECT_TRUE(backlog.take(40));
  EXPECT_FALSE(backlog.take(1)) << "the refusal counted nothing, but the bytes are full";
  EXPECT_TRUE(backlog.take(0));
  EXPECT_FALSE(backlog.take(0)) << "over the count";
  backlog.release(60);
  EXPECT_TRUE(backlog.take(60));
}

TEST(InputBacklog, DefaultBoundsHoldABurstOfTypingAndOfTouches) {
  InputBacklog typing;
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(typing.take(8192)) << i;  // 2000 characters of up to 4 bytes
  EXPECT_FALSE(typing.take(8192));
  InputBacklog touches;
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(touches.take(40)) << i;
  EXPECT_FALSE(touches.take(40));
}

}  // namespace
}  // namespace vistrelo
