#include "server/pairing/lockout.h"

#include <gtest/gtest.h>

#include <string>

namespace vistrelo {
namespace {

TEST(Lockout, ScheduleDoublesFromTheSecondFailureUpToAnHour) {
  const std::pair<int, int> cases[] = {{0, 0},    {1, 0},    {2, 30},   {3, 60},   {4, 120},
                                       {5, 240},  {6, 480},  {7, 960},  {8, 1920}, {9, 3600},
                                       {10, 3600}, {50, 3600}};
  for (auto [n, seconds] : cases) EXPECT_EQ(lockoutSeconds(n), seconds) << n;
}

TEST(Lockout, FailuresOlderThanTheWindowStopCounting) {
  Fail first = addFailure(std::nullopt, 1000);
  EXPECT_EQ(first.until, 1000);
  Fail second = addFailure(first, 1100);
  EXPECT_EQ(second.until, 1130);
  Fail third = addFailure(second, 1900);
  EXPECT_EQ(third.until, 1900);
  EXPECT_EQ(third.ts, std::vector<double>{1900});
}

TEST(Lockout, HistoryKeepsTheLastTenAndFutureTimes) {
  std::optional<Fail> fail;
  for (int k = 0; k < 11; ++k) fail = addFailure(fail, 1000 + k);
  ASSERT_EQ(fail->ts.size(), 10u);
  EXPECT_EQ(fail->ts.front(), 1001);
  EXPECT_EQ(fail->until, 1010 + 3600);

  Fail future = addFailure(Fail{.ts = {5000}, .until = 0}, 1000);
  EXPECT_EQ(future.ts, (std::vector<double>{5000, 1000}));
}

TEST(Lockout, LockLeftIsNeverNegative) {
  Fails fails{{"a", {.ts = {1}, .until = 1030}}};
  EXPECT_EQ(lockLeft(fails, "a", 1000), 30);
  EXPECT_EQ(lockLeft(fails, "a", 2000), 0);
  EXPECT_EQ(lockLeft(fails, "b", 1000), 0);
}

Fails table(int entries, double until) {
  Fails fails;
  for (int j = 0; j < entries; ++j) fails["10.0.0." + std::to_string(j)] = {.ts = {double(j)}, .until = until};
  return fails;
}

TEST(Lockout, TableIsFullOnlyAtTheCapWithEverySourceLocked) {
  EXPECT_TRUE(tableFull(table(64, 5000), 1000));
  EXPECT_FALSE(tableFull(table(63, 5000), 1000));
  Fails oneFree = table(64, 5000);
  oneFree.begin()->second.until = 900;
  EXPECT_FALSE(tableFull(oneFree, 1000));
}

TEST(Lockout, CapDropsStaleEntriesButNeverEvictsLockedOnes) {
  Fails fails;
  for (int j = 0; j < 70; ++j) fails["s" + std::to_string(j)] = {.ts = {double(j)}, .until = j < 66 ? 5000.0 : 0.0};
  Fails capped = capFails(fails, 1000);
  EXPECT_EQ(capped.size(), 66u);
  for (const auto& [key, fail] : capped) EXPECT_EQ(fail.until, 5000) << key;
}

TEST(Lockout, CapEvictsTheUnlockedSourceThatFailedLongestAgoFirstMetOnTies) {
  Fails fails = table(62, 5000);
  fails["x1"] = {.ts = {450}, .until = 0};
  fails["x2"] = {.ts = {450}, .until = 0};
  fails["x3"] = {.ts = {900}, .until = 0};
  Fails capped = capFails(fails, 1000);
  EXPECT_EQ(capped.size(), 64u);
  EXPECT_FALSE(capped.contains("x1"));
  EXPECT_TRUE(capped.contains("x2") && capped.contains("x3"));
}

TEST(Lockout, AFailureWhileLockedChangesNothing) {
  Fails fails{{"a", {.ts = {990, 995}, .until = 1025}}};
  EXPECT_FALSE(recordFailure(fails, "a", 1000));
  EXPECT_EQ(fails["a"].ts.size(), 2u);
  EXPECT_TRUE(recordFailure(fails, "a", 1025));
  EXPECT_EQ(fails["a"].until, 1025 + 60);
  EXPECT_TRUE(recordFailure(fails, "b", 1000));
  EXPECT_EQ(fails["b"].until, 1000);
}

}  // namespace
}  // namespace vistrelo
