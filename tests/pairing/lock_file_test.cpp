#include "server/pairing/lock_file.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

TEST(LockFile, DecodesOnlyObjectsOfCompleteEntries) {
  struct Case {
    const char* text;
    std::optional<Fails> expected;
  };
  const Case cases[] = {
      {R"({})", Fails{}},
      {R"({"10.0.0.1":{"ts":[1000.5,1100],"until":1130,"extra":true}})",
       Fails{{"10.0.0.1", {.ts = {1000.5, 1100}, .until = 1130}}}},
      {R"({"a":{"ts":[],"until":0},"b":{"ts":[1]}})", std::nullopt},
      {R"({"a":{"until":5}})", std::nullopt},
      {R"({"a":{"ts":[1],"until":"5"}})", std::nullopt},
      {R"({"a":{"ts":[true],"until":5}})", std::nullopt},
      {R"({"a":{"ts":1,"until":5}})", std::nullopt},
      {R"({"a":[]})", std::nullopt},
      {R"({"a":{"ts":[1e999],"until":5}})", std::nullopt},
      {R"([])", std::nullopt},
      {R"({"a":)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = decodeLock(c.text);
    ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.text;
    if (!decoded) continue;
    ASSERT_EQ(decoded->size(), c.expected->size()) << c.text;
    for (const auto& [key, fail] : *c.expected) {
      EXPECT_EQ(decoded->at(key).ts, fail.ts) << c.text;
      EXPECT_EQ(decoded->at(key).until, fail.until) << c.text;
    }
  }
}

TEST(LockFile, SavePrunesTheTableAndReadsBackExactly) {
  test::TempFolder home;
  DataFolder folder = DataFolder::forHome(home.path());
  const double now = 1.7e9 + 0.123456789;
  Fails fails{{"192.168.1.20", {.ts = {now - 10.1, now - 0.3}, .until = now + 29.7}},
              {"stale", {.ts = {now - 700}, .until = now - 100}},
              {"fd00000000000001", {.ts = {now - 1}, .until = now - 1}}};
  saveLock(folder, fails, now);

  EXPECT_FALSE(fails.contains("stale"));
  EXPECT_EQ(test::modeOf(folder.lockFile()), 0600);
  EXPECT_EQ(test::modeOf(folder.dir), 0700);
  auto read = loadLock(folder);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  for (const auto& [key, fail] : fails) {
    EXPECT_EQ(read->at(key).ts, fail.ts);
    EXPECT_EQ(read->at(key).until, fail.until);
  }
  auto raw = test::readFile(folder.lockFile());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->find(' '), std::string::npos);
}

TEST(LockFile, MissingOrBrokenFileReadsAsNone) {
  test::TempFolder home;
  DataFolder folder = DataFolder::forHome(home.path());
  EXPECT_FALSE(loadLock(folder));
  ASSERT_TRUE(makeDataDir(folder));
  test::putFile(folder.lockFile(), R"({"a":{"ts":[1]}})");
  EXPECT_FALSE(loadLock(folder));
}

}  // namespace
}  // namespace vistrelo
