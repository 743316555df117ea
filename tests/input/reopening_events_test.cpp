#include "server/input/reopening_events.h"

#include <gtest/gtest.h>

#include "tests/support/recording_events.h"

namespace vistrelo {
namespace {

using namespace std::chrono_literals;

// A display that is there or not as the test says; each opening is a fresh recording.
struct Desktop {
  std::unique_ptr<Events> open() {
    ++openings;
    if (!present) return nullptr;
    auto events = std::make_unique<test::RecordingEvents>();
    latest = events.get();
    return events;
  }
  bool present = false;
  int openings = 0;
  test::RecordingEvents* latest = nullptr;
  std::chrono::steady_clock::time_point now{};
};

ReopeningEvents reopening(Desktop& desktop, std::chrono::milliseconds afterLoss = ReopeningEvents::retryInterval) {
  return ReopeningEvents([&desktop] { return desktop.open(); }, afterLoss, [&desktop] { return desktop.now; });
}

TEST(ReopeningEvents, WithoutADisplayEventsGoNowhereAndItIsTriedAgainOncePerSecond) {
  Desktop desktop;
  auto events = reopening(desktop);
  EXPECT_EQ(desktop.openings, 1) << "tried at once";
  desktop.present = true;
  events.wake();
  EXPECT_EQ(desktop.openings, 1) << "not again within the second";
  EXPECT_EQ(events.mainDisplay().width, 0);

  desktop.now += ReopeningEvents::retryInterval;
  events.wake();
  EXPECT_EQ(desktop.openings, 2);
  ASSERT_NE(desktop.latest, nullptr);
  EXPECT_EQ(desktop.latest->log, std::vector<std::string>{"wake"});
}

TEST(ReopeningEvents, LostServicesAreReplacedASecondAfterTheLoss) {
  Desktop desktop{.present = true};
  auto events = reopening(desktop);
  auto* first = desktop.latest;
  events.key(0, true, 0);
  EXPECT_EQ(first->log.size(), 1u);

  desktop.now += 5s;
  first->gone = true;  // the X server went away during that call
  events.mouse(MouseType::moved, {1, 2}, 0);
  EXPECT_EQ(desktop.openings, 1) << "a second to let the old X server finish going";

  desktop.now += ReopeningEvents::retryInterval;
  events.mouse(MouseType::moved, {3, 4}, 0);
  EXPECT_EQ(desktop.openings, 2);
  EXPECT_EQ(desktop.latest->log, std::vector<std::string>{"mouse 5 3,4 0"}) << "on the new services alone";
}

// Services whose successor is ready when they are lost, as a compositor session that another
// replaced: the call that finds them lost goes to the new ones.
TEST(ReopeningEvents, LostServicesAreReplacedAtOnceWithoutAWaitAfterTheLoss) {
  Desktop desktop{.present = true};
  auto events = reopening(desktop, 0ms);
  auto* first = desktop.latest;
  desktop.now += 5s;
  first->gone = true;
  events.mouse(MouseType::moved, {1, 2}, 0);
  EXPECT_EQ(desktop.openings, 2);
  EXPECT_EQ(desktop.latest->log, std::vector<std::string>{"mouse 5 1,2 0"});

  // Still no more than one try a second while there are none.
  desktop.latest->gone = true;
  desktop.present = false;
  events.wake();
  events.wake();
  EXPECT_EQ(desktop.openings, 3);
}

}  // namespace
}  // namespace vistrelo
