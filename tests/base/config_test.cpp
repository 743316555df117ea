#include "base/config.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace vistrelo {
namespace {

TEST(Config, SwitchesTakeOnlyTheirExactValues) {
  using Variables = std::map<std::string, std::string>;
  auto config = [](Variables variables) {
    return configOf(8080, [variables](const char* name) -> std::optional<std::string> {
      auto found = variables.find(name);
      if (found == variables.end()) return std::nullopt;
      return found->second;
    });
  };
  auto plain = config({{"HOME", "/home/anna"}});
  EXPECT_FALSE(plain.manualPair);
  EXPECT_TRUE(plain.keepAwake);
  EXPECT_FALSE(plain.lidPolling);
  EXPECT_EQ(plain.passphrase, "zobrilak");
  EXPECT_EQ(plain.folder.dir, "/home/anna/.local/share/vistrelo");

  auto set = config({{"VISTRELO_MANUAL_PAIR", "1"}, {"VISTRELO_SLEEP", ""}, {"VISTRELO_LID", "1"},
                     {"VISTRELO_IDENTITY_PASSPHRASE", "other"}});
  EXPECT_TRUE(set.manualPair);
  EXPECT_FALSE(set.keepAwake);
  EXPECT_TRUE(set.lidPolling);
  EXPECT_EQ(set.passphrase, "other");

  auto almost = config({{"VISTRELO_MANUAL_PAIR", "true"}, {"VISTRELO_LID", "yes"}});
  EXPECT_FALSE(almost.manualPair);
  EXPECT_FALSE(almost.lidPolling);
}

}  // namespace
}  // namespace vistrelo
