#include "app/host/restart_delay.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrelo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const RunEnd failedAtStart{.lasted = milliseconds(200)};
const RunEnd served{.lasted = seconds(3), .served = true};
const RunEnd ranLong{.lasted = seconds(30)};
const RunEnd almostLong{.lasted = milliseconds(29999)};
const RunEnd ended{.lasted = milliseconds(200), .requested = true};

struct DelayCase {
  const char* name;
  std::vector<RunEnd> runs;
  std::vector<int> seconds;  // the wait after each run
};

void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }

class RestartDelays : public ::testing::TestWithParam<DelayCase> {};

TEST_P(RestartDelays, FollowTheRunsAsTheyEnd) {
  RestartDelay delay;
  std::vector<int> waits;
  for (const RunEnd& run : GetParam().runs)
    waits.push_back(static_cast<int>(std::chrono::duration_cast<seconds>(delay.after(run)).count()));
  EXPECT_EQ(waits, GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(RestartDelay, RestartDelays, ::testing::Values(
    DelayCase{"FailuresDoubleTheWaitUpToAMinute",
              std::vector(10, failedAtStart), {1, 2, 4, 8, 16, 32, 60, 60, 60, 60}},
    DelayCase{"AServerThatRanAndEndedComesBackAfterASecond", {served, served, served}, {1, 1, 1}},
    DelayCase{"AServedRunEndsTheBackOff", {failedAtStart, failedAtStart, failedAtStart, served, failedAtStart},
              {1, 2, 4, 1, 1}},
    DelayCase{"ARunOfThirtySecondsEndsItWithoutServing", {failedAtStart, failedAtStart, failedAtStart, ranLong, failedAtStart},
              {1, 2, 4, 1, 1}},
    DelayCase{"AShorterRunDoesNot", {failedAtStart, failedAtStart, almostLong}, {1, 2, 4}},
    DelayCase{"ARestartTheAppAskedForIsNoFailure", {failedAtStart, failedAtStart, ended, failedAtStart}, {1, 2, 1, 1}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vistrelo
