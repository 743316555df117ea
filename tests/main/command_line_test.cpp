#include "server/main/command_line.h"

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

}  // namespace
}  // namespace vistrelo
