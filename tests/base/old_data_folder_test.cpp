// Moving the data folder of the first versions to the XDG data folder, without losing a file.

#include "base/old_data_folder.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>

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

// A user's process: permissions hold for it, as they do not for root.
constexpr uid_t spareUid = 54321;

// Every name under the path, as lstat sees it, in order: type, mode, and a link's target or a
// file's size. Empty when the path is missing.
std::string tree(const std::filesystem::path& root) {
  auto describe = [](const std::filesystem::path& path, const std::string& name) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::string();
    std::ostringstream line;
    line << name << " " << std::oct << (info.st_mode & 07777) << std::dec;
    std::error_code ignored;
    if (S_ISLNK(info.st_mode)) line << " -> " << std::filesystem::read_symlink(path, ignored).string();
    if (S_ISREG(info.st_mode)) line << " = " << info.st_size << " bytes";
    return line.str() + "\n";
  };
  std::set<std::string> names;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
    names.insert(describe(entry->path(), entry->path().lexically_relative(root).string()));
  }
  std::string listing = describe(root, ".");
  for (const auto& name : names) listing += name;
  return listing;
}

// Runs the function in a child with a mount namespace of its own, where a tmpfs of the size is
// mounted at the path, and as the spare uid; what it returned.
std::string onOwnDisk(const std::filesystem::path& mountPoint, const std::string& size,
                      const std::function<std::string()>& body) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    const auto options = "size=" + size + ",mode=0700,uid=" + std::to_string(spareUid);
    std::string result = "(no namespace)";
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0 && ::setgroups(0, nullptr) == 0 &&
        ::setgid(spareUid) == 0 && ::setuid(spareUid) == 0) {
      result = body();
    }
    // The child never returns into the test runner, which would go on with the other tests.
    (void)!::write(pipe[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe[0]);
  (void)::waitpid(child, nullptr, 0);
  return result;
}

// What a move onto another file system did, and the trees before and after it.
struct CrossMove {
  std::string folder, line, oldBefore, oldAfter, diskBefore, diskAfter, targetAfter;
};

struct MoveCase {
  const char* what;
  std::function<void(const std::filesystem::path& old, const std::filesystem::path& disk)> plant;
  std::string diskSize;
  const char* why;  // what the status line names; none when the folder moves
};

TEST(OldDataFolderAcrossFileSystems, MovesWholeWithItsLinksOrLeavesBothFoldersAsTheyWere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace and a spare uid";
  const MoveCase cases[] = {
      {"a link to a file outside the folder",
       [](auto old, auto) { std::filesystem::create_symlink("/etc/hostname", old / "outside"); }, "1m", nullptr},
      {"a link to a folder outside it",
       [](auto old, auto) { std::filesystem::create_directory_symlink("/etc", old / "etc"); }, "1m", nullptr},
      {"a link that points at itself",
       [](auto old, auto) { std::filesystem::create_symlink("loop", old / "loop"); }, "1m", nullptr},
      {"a file of mode 000", [](auto old, auto) { ::chmod((old / "identity.p12").c_str(), 0); }, "1m",
       "identity.p12: Permission denied"},
      {"a target disk too small",
       [](auto old, auto) { putFile(old / "big", std::string(256 * 1024, 'x')); }, "64k",
       "big: No space left on device"},
      {"a target that is a symbolic link",
       [](auto, auto disk) {
         std::filesystem::create_directories(disk / "share/real");
         std::filesystem::create_directory_symlink("real", disk / "share/vistrelo");
       },
       "1m", "it is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder home;
    ASSERT_EQ(::chown(home.path().c_str(), spareUid, spareUid), 0);
    const auto old = home.path() / "Library/Application Support/Vistrelo";
    const auto disk = home.path() / "elsewhere";
    const DataFolder target{disk / "share/vistrelo"};
    std::filesystem::create_directory(disk);
    const auto text = onOwnDisk(disk, c.diskSize, [&] {
      std::filesystem::create_directories(old);
      putFile(old / "trusted.json", R"({"a":"Phone"})");
      putFile(old / "identity.p12", "identity");
      ::chmod(old.c_str(), 0700);
      c.plant(old, disk);
      const auto oldBefore = tree(old);
      const auto diskBefore = tree(disk);
      const auto moved = moveOldDataFolder(old, target);
      std::string fields;
      for (const auto& field : {moved.folder.dir.string(), moved.line.value_or(""), oldBefore, tree(old), diskBefore,
                                tree(disk), tree(target.dir)}) {
        fields += field + '\0';
      }
      return fields;
    });
    if (text == "(no namespace)") GTEST_SKIP() << "no mount namespace here (unshare needs CAP_SYS_ADMIN)";
    std::vector<std::string> fields;
    std::istringstream parts(text);
    for (std::string field; std::getline(parts, field, '\0');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 7u) << text;
    const CrossMove seen{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
    if (!c.why) {
      EXPECT_EQ(seen.folder, target.dir.string());
      EXPECT_EQ(seen.line, lines::dataFolderMoved(old.string(), target.dir.string()));
      EXPECT_EQ(seen.targetAfter, seen.oldBefore) << "every name, its mode and a link's target as they were";
      EXPECT_EQ(seen.oldAfter, "");
      EXPECT_EQ(tree(home.path() / "Library"), "") << "nothing else was in it";
      continue;
    }
    EXPECT_EQ(seen.folder, old.string());
    EXPECT_TRUE(seen.line.starts_with("Data folder not moved from " + old.string() + " to " + target.dir.string() + " ("))
        << seen.line;
    EXPECT_NE(seen.line.find(c.why), std::string::npos) << seen.line;
    EXPECT_TRUE(seen.line.ends_with("): using " + old.string())) << seen.line;
    EXPECT_EQ(seen.oldAfter, seen.oldBefore);
    EXPECT_EQ(seen.diskAfter, seen.diskBefore);
  }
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
  EXPECT_EQ(plain.cache, "/home/anna/.cache/vistrelo");
  EXPECT_EQ(plain.runtime, "");
  const auto set = folders({{"HOME", "/home/anna"}, {"XDG_DATA_HOME", "/data"}, {"XDG_STATE_HOME", "/state"},
                            {"XDG_CACHE_HOME", "/cache"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}});
  EXPECT_EQ(set.data.dir, "/data/vistrelo");
  EXPECT_EQ(set.logFile, "/state/vistrelo/vistrelo.log");
  EXPECT_EQ(set.cache, "/cache/vistrelo");
  EXPECT_EQ(set.runtime, "/run/user/1000");
  const auto relative = folders({{"HOME", "/home/anna"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", ""},
                                 {"XDG_RUNTIME_DIR", "run"}});
  EXPECT_EQ(relative.runtime, "");
  EXPECT_EQ(relative.data.dir, "/home/anna/.local/share/vistrelo");  // not absolute: ignored
  EXPECT_EQ(relative.logFile, "/home/anna/.local/state/vistrelo/vistrelo.log");
}

}  // namespace
}  // namespace vistrelo
