#include "server/pairing/location.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"

namespace vistrelo {
namespace {

using nlohmann::json;

// How a location is read and written out is the self-test's table (server/pairing/pairing_checks.cpp).

TEST(Location, NumTakesFiniteNumbersAndBooleansOnly) {
  const std::pair<json, std::optional<double>> cases[] = {
      {json(2), 2.0},          {json(-2.5), -2.5},  {json(true), 1.0}, {json(false), 0.0},
      {json(18446744073709551615u), 18446744073709551615.0},
      {json("1"), std::nullopt}, {json(), std::nullopt}, {json::array({1}), std::nullopt},
      {json(std::numeric_limits<double>::infinity()), std::nullopt},
      {json(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(num(value), expected) << value.dump();
}

}  // namespace
}  // namespace vistrelo
