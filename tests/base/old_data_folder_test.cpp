// Moving the data folder of the first versions to the XDG data folder, without losing a file.

#include "base/old_data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/status_line.h"
#include "base/user_folders.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using test::modeOf;
using test::putFile;
using test::readFile;

class OldDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(old);
    putFile(old / "trusted.json", R"({"a":"Phone"})");
    putFile(old / "identity.p12", "identity");
    ::chmod(old.c_str(), 0700);
  }

  void expectMovedTo(const std::filesystem::path& to) {
    EXPECT_EQ(readFile(to / "trusted.json"), R"({"a":"Phone"})");
    EXPECT_EQ(readFile(to / "identity.p12"), "identity");
    EXPECT_EQ(modeOf(to), 0700);
    EXPECT_FALSE(std::filesystem::exists(old));
  }

  test::TempFolder home;
  std::filesystem::path old = home.path() / "Library/Application Support/Vistrelo";
  DataFolder target{home.path() / ".local/share/vistrelo"};
};

TEST_F(OldDataFolder, MovesInOneRenameAndSaysSo) {
  const auto moved = moveOldDataFolder(old, target);
  EXPECT_EQ(moved.folder.dir, target.dir);
  EXPECT_EQ(moved.line, lines::dataFolderMoved(old.string(), target.dir.string()));
  expectMovedTo(target.dir);
  EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));  // it held nothing else
}

TEST_F(OldDataFolder, LeavesALibraryThatHoldsMore) {
  putFile(home.path() / "Library/notes.txt", "mine");
  (void)moveOldDataFolder(old, target);
  EXPECT_EQ(readFile(home.path() / "Library/notes.txt"), "mine");
}

TEST_F(OldDataFolder, NothingToMoveSaysNothing) {
  std::filesystem::remove_all(old);
  const auto moved = moveOldDataFolder(old, target);
  EXPECT_EQ(moved.folder.dir, target.dir);
  EXPECT_FALSE(moved.line);
}

TEST_F(OldDataFolder, ATargetWithFilesIsUsedAndTheOldFolderLeftAlone) {
  std::filesystem::create_directories(target.dir);
  putFile(target.trustFile(), R"({"b":"Newer"})");
  const auto moved = moveOldDataFolder(old, target);
  EXPECT_EQ(moved.folder.dir, target.dir);
  EXPECT_EQ(moved.line, lines::dataFolderNotMoved(old.string(), target.dir.string(), "it already exists", target.dir.string()));
  EXPECT_EQ(readFile(target.trustFile()), R"({"b":"Newer"})");
  EXPECT_EQ(readFile(old / "trusted.json"), R"({"a":"Phone"})");
}

TEST_F(OldDataFolder, AFolderThatCannotBeMovedStaysWholeAndInUse) {
  putFile(home.path() / ".local", "a file where a folder should be");
  const auto moved = moveOldDataFolder(old, target);
  EXPECT_EQ(moved.folder.dir, old);
  ASSERT_TRUE(moved.line);
  EXPECT_TRUE(moved.line->starts_with("Data folder not moved from " + old.string())) << *moved.line;
  EXPECT_TRUE(moved.line->ends_with("): using " + old.string())) << *moved.line;
  EXPECT_EQ(readFile(old / "trusted.json"), R"({"a":"Phone"})");
  EXPECT_EQ(readFile(old / "identity.p12"), "identity");
}

TEST_F(OldDataFolder, MovesAcrossFileSystemsByACopyRenamedIntoPlace) {
  struct stat here {}, there {};
  if (::stat(home.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system";
  }
  char pattern[] = "/dev/shm/vistrelo-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::filesystem::path elsewhere = pattern;
  const DataFolder across{elsewhere / "share/vistrelo"};
  const auto moved = moveOldDataFolder(old, across);
  EXPECT_EQ(moved.folder.dir, across.dir);
  EXPECT_EQ(moved.line, lines::dataFolderMoved(old.string(), across.dir.string()));
  expectMovedTo(across.dir);
  EXPECT_FALSE(std::filesystem::exists(across.dir.string() + ".moving"));
  std::filesystem::remove_all(elsewhere);
}

TEST(UserFolders, FollowTheXdgRules) {
  using Variables = std::map<std::string, std::string>;
  auto folders = [](Variables variables) {
    return userFolders([variables](const char* name) -> std::optional<std::string> {
      auto found = variables.find(name);
      if (found == variables.end()) return std::nullopt;
      return found->second;
    });
  };
  const auto plain = folders({{"HOME", "/home/anna"}});
  EXPECT_EQ(plain.data.dir, "/home/anna/.local/share/vistrelo");
  EXPECT_EQ(plain.logFile, "/home/anna/.local/state/vistrelo/vistrelo.log");
  EXPECT_EQ(plain.oldData(), "/home/anna/Library/Application Support/Vistrelo");
  const auto set = folders({{"HOME", "/home/anna"}, {"XDG_DATA_HOME", "/data"}, {"XDG_STATE_HOME", "/state"}});
  EXPECT_EQ(set.data.dir, "/data/vistrelo");
  EXPECT_EQ(set.logFile, "/state/vistrelo/vistrelo.log");
  const auto relative = folders({{"HOME", "/home/anna"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", ""}});
  EXPECT_EQ(relative.data.dir, "/home/anna/.local/share/vistrelo");  // not absolute: ignored
  EXPECT_EQ(relative.logFile, "/home/anna/.local/state/vistrelo/vistrelo.log");
}

}  // namespace
}  // namespace vistrelo
