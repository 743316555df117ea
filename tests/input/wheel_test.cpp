#include "server/input/wheel.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(Wheel, CarriesWhatIsTooSmallForAClick) {
  const struct {
    int pixels;
    int clicks;
    int carry;
  } steps[] = {{5, 0, 5}, {14, 0, 19}, {1, 1, 0}, {45, 2, 5}, {-10, 0, -5}, {-15, -1, 0}, {-5000, -250, 0}, {0, 0, 0}};
  Wheel wheel;
  for (const auto& step : steps) {
    EXPECT_EQ(wheel.clicks(step.pixels), step.clicks) << step.pixels;
    EXPECT_EQ(wheel.carry, step.carry) << step.pixels;
  }
}

}  // namespace
}  // namespace vistrelo
