#include "server/pairing/lockout.h"

#include <gtest/gtest.h>

#include <string>

namespace vistrelo {
namespace {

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
