#include "server/main/command_line.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(CommandLine, OneArgumentChoosesTheModeOrThePort) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::uint16_t port = 8080;
    std::string device = "";
  } cases[] = {
      {{}, Mode::serve},
      {{""}, Mode::serve},
      {{"abc"}, Mode::serve},
      {{"70000"}, Mode::serve},
      {{"-5"}, Mode::serve},
      {{"8443"}, Mode::serve, 8443},
      {{"+8443"}, Mode::serve, 8443},
      {{"0"}, Mode::serve, 0},
      {{"--selftest"}, Mode::selftest},
      {{"--help"}, Mode::help},
      {{"-h"}, Mode::help},
      {{"--version"}, Mode::version},
      {{"devices"}, Mode::devices},
      {{"allow", "0a1b"}, Mode::allow, 8080, "0a1b"},
      {{"block", "0a1b"}, Mode::block, 8080, "0a1b"},
      {{"remove", "0a1b"}, Mode::remove, 8080, "0a1b"},
  };
  for (const auto& c : cases) {
    auto line = parseCommandLine(c.args);
    EXPECT_EQ(line.mode, c.mode) << ::testing::PrintToString(c.args) << " " << line.problem;
    EXPECT_EQ(line.port, c.port) << ::testing::PrintToString(c.args);
    EXPECT_EQ(line.device, c.device) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, UnknownOptionsAndExtraArgumentsAreMisuseWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"--port"}, "unknown option --port"},
      {{"-p"}, "unknown option -p"},
      {{"8443", "--selftest"}, "unexpected argument --selftest"},
      {{"8443", "9000"}, "unexpected argument 9000"},
      {{"--selftest", "8443"}, "unexpected argument 8443"},
      {{"devices", "all"}, "unexpected argument all"},
      {{"allow"}, "allow needs the device: its token hash, or enough of its beginning"},
      {{"remove", "0a", "0b"}, "unexpected argument 0b"},
  };
  for (const auto& c : cases) {
    auto line = parseCommandLine(c.args);
    EXPECT_EQ(line.mode, Mode::misuse) << ::testing::PrintToString(c.args);
    EXPECT_EQ(line.problem, c.problem);
  }
}

}  // namespace
}  // namespace vistrelo
