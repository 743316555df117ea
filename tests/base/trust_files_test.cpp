#include "base/trust_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using test::modeOf;
using test::putFile;
using test::readFile;

const std::string A(64, 'a');
const std::string B = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string C(64, 'c');
const std::string upperB = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

std::string member(const std::string& key, const std::string& value) {
  return "\"" + key + "\":" + value;
}

// The devices a file holds, read independently of the code under test.
Devices decoded(const std::optional<std::string>& text) {
  if (!text) return {};
  return nlohmann::json::parse(*text).get<Devices>();
}

class TrustStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(makeDataDir(folder)); }
  test::TempFolder home;
  DataFolder folder = DataFolder::forHome(home.path());
};

struct LoadCase {
  const char* what;
  std::optional<std::string> contents;  // none: no file
  Devices expected;
  bool rewritten;
};

TEST_F(TrustStoreTest, LoadFiltersKeysAndRewritesOnlyWhatItCleaned) {
  const LoadCase cases[] = {
      {"missing file", std::nullopt, {}, false},
      {"empty object", "{}", {}, false},
      {"clean members, spaced as another writer may",
       "{ " + member(A, "\"Ann\"") + ",\n " + member(B, "\"Bo\"") + " }",
       {{A, "Ann"}, {B, "Bo"}}, false},
      {"an uppercase key is dropped", "{" + member(A, "\"Ann\"") + "," + member(upperB, "\"Bo\"") + "}",
       {{A, "Ann"}}, true},
      {"63 and 65 hex digits are dropped",
       "{" + member(A.substr(1), "\"x\"") + "," + member(A + "a", "\"y\"") + "}", {}, true},
      {"a number value empties the file", "{" + member(A, "5") + "}", {}, false},
      {"one number among strings empties the file",
       "{" + member(A, "\"Ann\"") + "," + member(B, "null") + "," + member("bad", "\"x\"") + "}", {}, false},
      {"nested object", "{" + member(A, "{\"n\":\"Ann\"}") + "}", {}, false},
      {"an array", "[\"" + A + "\"]", {}, false},
      {"a bare string", "\"" + A + "\"", {}, false},
      {"not JSON", "{" + member(A, "\"Ann\""), {}, false},
      {"empty file", "", {}, false},
      {"ill-formed UTF-8 in a name", "{" + member(A, "\"\xFF\"") + "}", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = folder.trustFile();
    std::filesystem::remove(file);
    if (c.contents) putFile(file, *c.contents);

    EXPECT_EQ(loadDevices(file), c.expected);
    const auto after = readFile(file);
    if (c.rewritten) {
      EXPECT_EQ(decoded(after), c.expected);
      EXPECT_EQ(after, encodeDevices(c.expected));
      EXPECT_EQ(modeOf(file), 0600);
    } else {
      EXPECT_EQ(after, c.contents);
    }
  }
}

TEST(EncodeDevices, IsCompactJsonThatReadsBack) {
  const Devices devices = {{A, "Jo's\"Pixel\"\u00E9"}, {B, "Bo"}};
  const auto text = encodeDevices(devices);
  EXPECT_EQ(text.find_first_of(" \t\r\n"), std::string::npos);
  EXPECT_EQ(decoded(text), devices);
  EXPECT_EQ(encodeDevices({}), "{}");
}

// Saving a whole table is a change that replaces what the file held.
bool saveTrusted(const DataFolder& folder, const Devices& trusted) {
  return changeDevices(folder, [&trusted](Devices& devices) { devices = trusted; }).has_value();
}

struct SaveCase {
  const char* what;
  std::optional<std::string> known;  // none: no known.json
  Devices trusted;
  Devices expectedKnown;
};

TEST_F(TrustStoreTest, SaveWritesTrustedAndKeepsKnownASuperset) {
  const SaveCase cases[] = {
      {"trusted names win, other known devices stay",
       "{" + member(A, "\"N0\"") + "," + member(B, "\"N2\"") + "}", {{A, "N1"}},
       {{A, "N1"}, {B, "N2"}}},
      {"no known file yet", std::nullopt, {{A, "N1"}}, {{A, "N1"}}},
      {"a dirty known file loses its bad keys", "{" + member(upperB, "\"Up\"") + "}", {{A, "N1"}},
       {{A, "N1"}}},
      {"an unreadable known file is replaced", "not json", {{B, "Bo"}}, {{B, "Bo"}}},
      {"an empty trusted table keeps known devices", "{" + member(B, "\"Bo\"") + "}", {},
       {{B, "Bo"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder.trustFile());
    std::filesystem::remove(folder.knownFile());
    if (c.known) putFile(folder.knownFile(), *c.known);

    EXPECT_TRUE(saveTrusted(folder, c.trusted));
    EXPECT_EQ(decoded(readFile(folder.trustFile())), c.trusted);
    EXPECT_EQ(decoded(readFile(folder.knownFile())), c.expectedKnown);
    EXPECT_EQ(modeOf(folder.trustFile()), 0600);
    EXPECT_EQ(modeOf(folder.knownFile()), 0600);
  }
}

// A write that cannot be made (here: a folder where its temporary file would go) fails the save
// and leaves both files exactly as they were.
TEST_F(TrustStoreTest, AFailedSaveChangesNeitherFile) {
  const std::string trustedBefore = "{" + member(B, "\"Bo\"") + "}";
  const std::string knownBefore = "{" + member(B, "\"Bo\"") + "," + member(C, "\"Cy\"") + "}";
  for (const auto& blocked : {folder.trustFile(), folder.knownFile()}) {
    SCOPED_TRACE(blocked.filename().string());
    putFile(folder.trustFile(), trustedBefore);
    putFile(folder.knownFile(), knownBefore);
    std::filesystem::create_directory(blocked.string() + ".tmp");
    EXPECT_FALSE(saveTrusted(folder, {{A, "Ann"}, {B, "Bo"}}));
    EXPECT_EQ(readFile(folder.trustFile()), trustedBefore);
    EXPECT_EQ(readFile(folder.knownFile()), knownBefore);
    std::filesystem::remove(blocked.string() + ".tmp");
  }
  std::filesystem::remove(folder.knownFile());
  std::filesystem::create_directory(folder.trustFile().string() + ".tmp");
  EXPECT_FALSE(saveTrusted(folder, {{A, "Ann"}}));
  EXPECT_FALSE(std::filesystem::exists(folder.knownFile())) << "no known.json before, none after";
}

TEST(SaveDevices, CreatesThePrivateFolderAndNothingElseInIt) {
  test::TempFolder home;
  const auto folder = DataFolder::forHome(home.path());
  EXPECT_TRUE(saveTrusted(folder, {{A, "Ann"}}));
  EXPECT_EQ(modeOf(folder.dir), 0700);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.dir)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"known.json", "trusted.json"}));
}

// Whether some process waits for an flock on this inode, as the kernel lists it.
bool someoneWaitsOn(const std::filesystem::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return false;
  const auto inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(TrustStoreTest, SaveWaitsForAnotherWriterOfTheFolder) {
  const int other = ::open(folder.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  putFile(folder.knownFile(), "{" + member(B, "\"Bo\"") + "}");

  std::atomic<bool> saved = false;
  std::thread saver([&] {
    EXPECT_TRUE(saveTrusted(folder, {{A, "Ann"}}));
    saved = true;
  });
  while (!saved && !someoneWaitsOn(folder.dir)) std::this_thread::yield();
  EXPECT_FALSE(std::filesystem::exists(folder.trustFile()));
  // The other writer finishes its own merge before letting go.
  putFile(folder.knownFile(), "{" + member(B, "\"Bo\"") + "," + member(C, "\"Cy\"") + "}");
  ::close(other);
  saver.join();

  EXPECT_EQ(decoded(readFile(folder.trustFile())), (Devices{{A, "Ann"}}));
  EXPECT_EQ(decoded(readFile(folder.knownFile())),
            (Devices{{A, "Ann"}, {B, "Bo"}, {C, "Cy"}}));
}

}  // namespace
}  // namespace vistrelo
