#include "server/backend/linux/lock_session.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(LockSession, AsksLogindThenTheScreensaver) {
  const struct {
    bool logindLocks;
    std::vector<std::string> runs;
  } cases[] = {{true, {"loginctl lock-session"}}, {false, {"loginctl lock-session", "xdg-screensaver lock"}}};
  for (const auto& c : cases) {
    std::vector<std::string> runs;
    lockSession([&](const std::string& program, const std::vector<std::string>& args) {
      runs.push_back(program + " " + args.at(0));
      return program == "loginctl" && c.logindLocks;
    });
    EXPECT_EQ(runs, c.runs);
  }
}

}  // namespace
}  // namespace vistrelo
