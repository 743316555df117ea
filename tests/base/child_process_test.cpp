#include "base/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

struct Case {
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> environment;
  bool succeeds;
};

TEST(RunQuiet, ReportsExitStatusWithOutputDiscardedAndTheEnvironmentExtended) {
  ASSERT_EQ(setenv("VISTRELO_PROBE", "parent", 1), 0);
  const Case cases[] = {
      {"/bin/true", {}, {}, true},
      {"/bin/false", {}, {}, false},
      {"/nonexistent/tool", {}, {}, false},
      {"no-such-tool-on-path", {}, {}, false},
      {"sh", {"-c", "exit 3"}, {}, false},
      {"sh", {"-c", "kill -9 $$"}, {}, false},
      {"sh", {"-c", "test \"$VISTRELO_PROBE\" = parent"}, {}, true},
      // The extra entry replaces the inherited one instead of standing beside it.
      {"sh",
       {"-c", "test \"$VISTRELO_PROBE\" = child && test $(env | grep -c ^VISTRELO_PROBE=) = 1"},
       {"VISTRELO_PROBE=child"},
       true},
      {"sh", {"-c", "test \"$EXTRA\" = 'a b'"}, {"EXTRA=a b"}, true},
      // Standard input is the null device, so a tool can never wait on the app's pipe.
      {"sh", {"-c", "! read line"}, {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runQuiet(c.program, c.args, c.environment), c.succeeds)
        << c.program << " " << (c.args.empty() ? "" : c.args.back());
  }
}

TEST(RunQuiet, NothingTheToolWritesReachesTheServersOutput) {
  test::TempFolder temp;
  const auto captured = temp.path() / "out";
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT, 0600);
  const int savedOut = ::dup(1), savedErr = ::dup(2);
  std::fflush(nullptr);
  ::dup2(file, 1);
  ::dup2(file, 2);
  const bool ran = runQuiet("sh", {"-c", "echo to-stdout && echo to-stderr >&2"});
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  ::close(file);
  EXPECT_TRUE(ran);
  EXPECT_EQ(test::readFile(captured), "");
}

TEST(StartQuiet, LeavesTheChildRunningForTheCallerToReap) {
  auto pid = startQuiet("sh", {"-c", "exit 7"});
  ASSERT_TRUE(pid);
  int status = 0;
  ASSERT_EQ(waitpid(*pid, &status, 0), *pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_FALSE(startQuiet("/nonexistent/tool", {}));
}

}  // namespace
}  // namespace vistrelo
