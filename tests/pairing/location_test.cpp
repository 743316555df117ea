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

TEST(Location, FormatsThreeDecimalsOrTwoHyphens) {
  const std::pair<const char*, const char*> cases[] = {
      {"[48.2, 16.37]", "48.200 16.370"},
      {"[-90, 180]", "-90.000 180.000"},
      {"[0.0004, -0.0006]", "0.000 -0.001"},
      {"[true, 0]", "1.000 0.000"},
      {"[91, 0]", "- -"},
      {"[0, -181]", "- -"},
      {"[48.2]", "- -"},
      {"[48.2, 16.37, 1]", "- -"},
      {"[\"48.2\", 16.37]", "- -"},
      {"\"48.2 16.37\"", "- -"},
      {"null", "- -"},
  };
  for (auto [text, expected] : cases) {
    EXPECT_EQ(lines::pairFrom("10.0.0.2", parseLoc(json::parse(text))), std::string("PAIR-FROM 10.0.0.2 ") + expected)
        << text;
  }
}

}  // namespace
}  // namespace vistrelo
