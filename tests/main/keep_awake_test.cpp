#include "server/main/keep_awake.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/child_process.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

namespace fs = std::filesystem;

// Polls a condition that another process brings about; gives up after ten seconds.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Running, as opposed to gone or a zombie nobody has reaped yet.
bool running(pid_t pid) {
  auto stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
  return stat && stat->find(") Z ") == std::string::npos;
}

// Stands in for systemd-inhibit, which needs a logind: notes how it was called and then runs
// the held command itself, as the real tool does.
constexpr const char* recordingInhibit = R"(#!/bin/sh
printf '%s\n' "$@" > "$(dirname "$0")/args.tmp"
echo $$ > "$(dirname "$0")/pid.tmp"
mv "$(dirname "$0")/args.tmp" "$(dirname "$0")/args"
mv "$(dirname "$0")/pid.tmp" "$(dirname "$0")/pid"
shift 3
exec "$@"
)";

TEST(KeepAwake, HoldsAnIdleAndSleepInhibitorThatEndsWithItsHolder) {
  test::TempFolder tools;
  test::putFile(tools.path() / "systemd-inhibit", recordingInhibit);
  fs::permissions(tools.path() / "systemd-inhibit", fs::perms::owner_all);
  ASSERT_EQ(setenv("PATH", (tools.path().string() + ":" + getenv("PATH")).c_str(), 1), 0);
  auto holder = startQuiet("sleep", {"600"});
  ASSERT_TRUE(holder);

  EXPECT_TRUE(startKeepAwake(*holder));
  ASSERT_TRUE(eventually([&] { return fs::exists(tools.path() / "pid"); }));
  EXPECT_EQ(test::readFile(tools.path() / "args"),
            "--what=idle:sleep\n--who=Vistrelo\n"
            "--why=A paired phone may view and control this computer\n"
            "tail\n--pid=" +
                std::to_string(*holder) + "\n-f\n/dev/null\n");
  const pid_t inhibitor = std::stoi(*test::readFile(tools.path() / "pid"));
  EXPECT_TRUE(running(inhibitor));

  kill(*holder, SIGKILL);
  waitpid(*holder, nullptr, 0);
  EXPECT_TRUE(eventually([&] { return !running(inhibitor); }));
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the inhibitor must not be our child";
}

TEST(KeepAwake, SaysWhyWhenItsToolIsMissing) {
  test::TempFolder empty;
  std::string path = getenv("PATH");
  ASSERT_EQ(setenv("PATH", empty.path().c_str(), 1), 0);
  auto started = startKeepAwake();
  ASSERT_EQ(setenv("PATH", path.c_str(), 1), 0);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().what, "systemd-inhibit is not installed, so the computer may sleep while a phone watches it");
}

}  // namespace
}  // namespace vistrelo
