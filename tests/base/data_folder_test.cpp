#include "base/data_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using test::modeOf;
using test::putFile;
using test::readFile;

class DataFolderTest : public ::testing::Test {
 protected:
  test::TempFolder home;
  DataFolder folder = DataFolder::forHome(home.path());
};

TEST_F(DataFolderTest, LivesInTheXdgDataFolder) {
  EXPECT_EQ(folder.dir, home.path() / ".local/share/vistrelo");
  EXPECT_EQ(folder.trustFile(), folder.dir / "trusted.json");
  EXPECT_EQ(folder.knownFile(), folder.dir / "known.json");
}

TEST_F(DataFolderTest, MakeDataDirCreatesParentsPrivately) {
  ASSERT_TRUE(makeDataDir(folder));
  EXPECT_EQ(modeOf(folder.dir), 0700);
  EXPECT_EQ(modeOf(home.path() / ".local"), 0700);
  ASSERT_TRUE(makeDataDir(folder));  // a second call finds it there and keeps it
  EXPECT_EQ(modeOf(folder.dir), 0700);
}

TEST_F(DataFolderTest, MakeDataDirTightensAnOpenFolder) {
  std::filesystem::create_directories(folder.dir);
  ASSERT_EQ(::chmod(folder.dir.c_str(), 0755), 0);
  ASSERT_TRUE(makeDataDir(folder));
  EXPECT_EQ(modeOf(folder.dir), 0700);
}

// A HOME that names no folder this user can make, as a system account's may: each gives the
// step that failed and why.
TEST_F(DataFolderTest, MakeDataDirSaysWhyTheFolderCannotBeMade) {
  putFile(home.path() / "plain", "a file, not a folder");
  struct Case {
    std::filesystem::path dir;
    std::filesystem::path step;
  } cases[] = {
      {home.path() / "plain/.local/share/vistrelo", home.path() / "plain/.local"},
      {home.path() / "plain", home.path() / "plain"},
  };
  for (const auto& c : cases) {
    const auto made = makeDataDir(DataFolder{c.dir});
    ASSERT_FALSE(made) << c.dir;
    EXPECT_EQ(made.error(), (Problem{"cannot make " + c.step.string(), "Not a directory"})) << c.dir;
  }
  EXPECT_EQ(readFile(home.path() / "plain"), "a file, not a folder");
}

TEST_F(DataFolderTest, WriteSecureCreatesAndReplacesPrivately) {
  ASSERT_TRUE(makeDataDir(folder));
  const auto file = folder.trustFile();
  for (const std::string_view bytes : {"{\"a\":\"first\"}", "{}", ""}) {
    ASSERT_TRUE(writeSecure(bytes, file));
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  }
}

TEST_F(DataFolderTest, WriteSecureOverALeftoverTemporaryFile) {
  ASSERT_TRUE(makeDataDir(folder));
  const auto file = folder.knownFile();
  putFile(file.string() + ".tmp", "a torn leftover that is longer than the new contents");
  ASSERT_TRUE(writeSecure("{}", file));
  EXPECT_EQ(readFile(file), "{}");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST_F(DataFolderTest, WriteSecureKeepsTheOldFileWhenTheTemporaryCannotBeOpened) {
  ASSERT_TRUE(makeDataDir(folder));
  const auto file = folder.trustFile();
  ASSERT_TRUE(writeSecure("old", file));
  std::filesystem::create_directory(file.string() + ".tmp");
  EXPECT_FALSE(writeSecure("new", file));
  EXPECT_EQ(readFile(file), "old");
}

TEST_F(DataFolderTest, WriteSecureKeepsTheOldFileWhenTheFolderIsMissing) {
  EXPECT_FALSE(writeSecure("new", folder.trustFile()));
  EXPECT_FALSE(std::filesystem::exists(folder.dir));
}

// A file-size limit makes the kernel cut the write short, as a full disk would.
TEST_F(DataFolderTest, WriteSecureDiscardsAShortWrite) {
  ASSERT_TRUE(makeDataDir(folder));
  const auto file = folder.trustFile();
  ASSERT_TRUE(writeSecure("old", file));

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* const previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool replaced = writeSecure("much longer than four bytes", file);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  EXPECT_FALSE(replaced);
  EXPECT_EQ(readFile(file), "old");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST_F(DataFolderTest, FolderLockExcludesOtherHoldersUntilReleased) {
  ASSERT_TRUE(makeDataDir(folder));
  const int other = ::open(folder.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  {
    FolderLock lock(folder.dir);
    EXPECT_TRUE(lock.held());
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
  }
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.dir), {}), 0);
}

TEST_F(DataFolderTest, FolderLockOnAMissingFolderIsNotHeld) {
  FolderLock lock(folder.dir);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace vistrelo
