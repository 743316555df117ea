#include "server/core/command_line.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(CommandLine, OnlyTheFirstArgumentCounts) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::uint16_t port;
  } cases[] = {
      {{}, Mode::serve, 8080},
      {{""}, Mode::serve, 8080},
      {{"abc"}, Mode::serve, 8080},
      {{"70000"}, Mode::serve, 8080},
      {{"-5"}, Mode::serve, 8080},
      {{"8443"}, Mode::serve, 8443},
      {{"+8443"}, Mode::serve, 8443},
      {{"8443", "--selftest"}, Mode::serve, 8443},
      {{"--selftest", "8443"}, Mode::selftest, 8080},
      {{"--help"}, Mode::help, 8080},
      {{"--version"}, Mode::version, 8080},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(modeOf(c.args), c.mode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(portOf(c.args), c.port) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, SwitchesTakeOnlyTheirExactValues) {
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
  EXPECT_EQ(plain.folder.dir, "/home/anna/Library/Application Support/Vistrelo");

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
