#include "app/panel/single_instance.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/app/support/ui.h"

namespace vistrelo {
namespace {

TEST(SingleInstance, ASecondStartHandsOverToTheFirst) {
  // Alone: nobody takes the request.
  EXPECT_FALSE(SingleInstance::handOver());
  int opened = 0;
  SingleInstance first([&] { ++opened; });
  // The second start asks from another thread, as from another process, while this one answers.
  bool handed = false;
  std::thread second([&] { handed = SingleInstance::handOver(); });
  EXPECT_TRUE(test::waitUntil([&] { return opened == 1; }));
  second.join();
  EXPECT_TRUE(handed);
}

}  // namespace
}  // namespace vistrelo
