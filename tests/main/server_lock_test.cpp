// Finding the running servers of a data folder by the lock each holds on server.lock.

#include "server/main/server_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "base/read_file.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

TEST(FlockHolders, ListsTheProcessesHoldingALockOnTheFileAndNoOneElse) {
  const LockedFile file{.major = 0xfe, .minor = 0x01, .inode = 10954449};
  const struct {
    const char* what;
    const char* line;
    std::vector<pid_t> holders;
  } cases[] = {
      {"a shared flock", "1: FLOCK  ADVISORY  READ 9465 fe:01:10954449 0 EOF", {9465}},
      {"an exclusive flock", "2: FLOCK  ADVISORY  WRITE 77 fe:01:10954449 0 EOF", {77}},
      {"a process waiting for it", "1: -> FLOCK  ADVISORY  WRITE 80 fe:01:10954449 0 EOF", {}},
      {"a POSIX lock, which a server never takes", "3: POSIX  ADVISORY  WRITE 81 fe:01:10954449 0 EOF", {}},
      {"another inode", "4: FLOCK  ADVISORY  READ 82 fe:01:10954448 0 EOF", {}},
      {"the same inode on another device", "5: FLOCK  ADVISORY  READ 83 fe:02:10954449 0 EOF", {}},
      {"a longer inode that begins the same", "6: FLOCK  ADVISORY  READ 84 fe:01:109544490 0 EOF", {}},
      {"a pid that is not a number", "7: FLOCK  ADVISORY  READ 8x5 fe:01:10954449 0 EOF", {}},
      {"a cut line", "8: FLOCK  ADVISORY", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(flockHolders(c.line, file), c.holders) << c.what;
  EXPECT_EQ(flockHolders("1: FLOCK  ADVISORY  READ 9 fe:01:10954449 0 EOF\n"
                         "2: FLOCK  ADVISORY  READ 4 fe:01:10954449 0 EOF\n"
                         "3: FLOCK  ADVISORY  READ 9 fe:01:10954449 0 EOF\n",
                         file),
            (std::vector<pid_t>{4, 9}))
      << "each holder once";
}

// The kernel lists this process as holding the lock, but it is not a server: never signalled.
TEST(ServerLock, IsHeldSharedWhereTheKernelSeesItAndFindsNoServerInAnotherProgram) {
  test::TempFolder home;
  const DataFolder folder{home.path()};
  const ServerLock first(folder);
  const ServerLock second(folder);
  ASSERT_TRUE(first.held());
  EXPECT_TRUE(second.held()) << "two servers may share a folder";
  EXPECT_EQ(test::modeOf(folder.serverLockFile()), 0600);
  struct stat info {};
  ASSERT_EQ(::stat(folder.serverLockFile().c_str(), &info), 0);
  const auto holders = flockHolders(readFile("/proc/locks").value_or(""),
                                    {.major = ::major(info.st_dev), .minor = ::minor(info.st_dev), .inode = info.st_ino});
  EXPECT_EQ(holders, std::vector<pid_t>{::getpid()});
  EXPECT_TRUE(runningServers(folder).empty());
}

}  // namespace
}  // namespace vistrelo
