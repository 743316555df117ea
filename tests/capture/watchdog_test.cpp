#include "server/capture/watchdog.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/status_line.h"
#include "server/capture/capturer.h"
#include "server/capture/closed_lid.h"
#include "tests/support/fake_screen.h"

namespace vistrelo {
namespace {

using namespace std::chrono_literals;
using test::display;
using test::FakeDisplays;
using test::FakeScreen;
using test::ScreenLog;

// The watchdog on a fake clock: the 2-second checks, the start attempts on the control thread
// and the exit are all in the test's hands.
class Watchdog : public ::testing::Test {
 protected:
  Watchdog() {
    server.after = [this](Clock::duration delay, Task task) { timers.push_back({delay, std::move(task)}); };
    auto fake = std::make_unique<FakeDisplays>();
    displays = fake.get();
    capture.seams = {
        .now = [this] { return now; },
        .control = [this](Task task) { controlled.push_back(std::move(task)); },
        .makeScreen =
            [this] {
              auto log = std::make_shared<ScreenLog>(nextScreen);
              screens.push_back(log);
              return std::make_unique<FakeScreen>(log);
            },
        .displays = std::move(fake),
        .lidClosed = [this] { return lid; },
        .exit = [this](int status) { exitStatus = status; },
    };
    capture.lastFrameCb = now;
    nextScreen.listing = Listing{.displays = {display(1, 1512, 982)}, .mainId = 1};
    testing::internal::CaptureStdout();
  }

  // Lets the start attempts run, then applies their results on q.
  void settle() {
    do {
      while (!controlled.empty()) {
        auto task = std::move(controlled.front());
        controlled.pop_front();
        task();
      }
      q.poll();
      q.restart();
    } while (!controlled.empty());
  }

  // Moves the clock to the next due check and runs it.
  void tick(Clock::duration step = 2s) {
    now += step;
    auto due = std::exchange(timers, {});
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].first, 2s);
    due[0].second();
  }

  void frame() {
    screens.back()->onFrame(Frame{});
    q.poll();
    q.restart();
  }

  std::string lines() {
    std::fflush(stdout);
    auto text = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return text;
  }

  // The capturers end on the control thread, like all their work: the attempts still queued
  // finish first, then the last capturer goes.
  ~Watchdog() override {
    settle();
    capture.cap.reset();
    settle();
  }

  // Failure messages went to the captured output too.
  void TearDown() override {
    std::fflush(stdout);
    std::fputs(testing::internal::GetCapturedStdout().c_str(), stderr);
  }

  asio::io_context q;
  Server server{.q = q};
  Capture capture;
  Clock::time_point now = Clock::time_point{} + 1000h;
  std::vector<std::pair<Clock::duration, Task>> timers;
  std::deque<Task> controlled;
  FakeDisplays* displays = nullptr;
  bool lid = false;
  std::optional<int> exitStatus;
  ScreenLog nextScreen;
  std::vector<std::shared_ptr<ScreenLog>> screens;
};

TEST_F(Watchdog, FirstCheckStartsCaptureAndFramesKeepItRunning) {
  startWatchdog(server, capture);
  EXPECT_EQ(capture.gen, 1u);
  settle();
  EXPECT_EQ(lines(), lines::captureRunning() + "\n");
  ASSERT_TRUE(capture.cap);
  EXPECT_FALSE(screens[0]->startedWithCursor);
  EXPECT_FALSE(capture.startedAt);
  for (int i = 0; i < 10; ++i) {
    frame();
    tick();
    settle();
  }
  EXPECT_EQ(capture.gen, 1u);
  EXPECT_EQ(lines(), "");
  EXPECT_FALSE(exitStatus);
}

TEST_F(Watchdog, RestartsOnlyAfterMoreThanFiveSilentSeconds) {
  startWatchdog(server, capture);
  settle();
  (void)lines();
  capture.lastCb = now + 1s;  // so that the next checks fall exactly on and just past 5 s
  tick(6s);
  settle();
  EXPECT_EQ(capture.gen, 1u);
  tick(1ns);
  EXPECT_EQ(capture.gen, 2u);
  settle();
  EXPECT_EQ(screens[0]->stops, 1);  // the old capturer's stream
  EXPECT_EQ(lines(), "");           // the same outcome again is not reported
}

TEST_F(Watchdog, EachDistinctErrorOnceThenRunning) {
  nextScreen.listing = Listing{};
  startWatchdog(server, capture);
  settle();
  capture.latest = Part{};
  for (int i = 0; i < 2; ++i) {
    tick();
    settle();
  }
  EXPECT_EQ(capture.gen, 3u);
  EXPECT_FALSE(capture.latest);
  EXPECT_FALSE(capture.cap);
  nextScreen.listing = failure("");
  tick();
  settle();
  nextScreen.listing = Listing{.displays = {display(1, 1512, 982)}, .mainId = 1};
  tick();
  settle();
  EXPECT_EQ(lines(),
            lines::captureError("no display found (display asleep)") + "\n" +
                lines::captureError("no display found (the screen cannot be read)") + "\n" +
                lines::captureRunning() + "\n");
}

TEST_F(Watchdog, AStoppedStreamIsReportedAndRestarted) {
  startWatchdog(server, capture);
  settle();
  frame();
  screens[0]->onStop("display configuration changed");
  q.poll();
  q.restart();
  tick();
  settle();
  EXPECT_EQ(capture.gen, 2u);
  EXPECT_EQ(lines(), lines::captureRunning() + "\n" + lines::captureStopped("display configuration changed") + "\n" +
                         lines::captureRunning() + "\n");
}

// A grab that ended while it started, as one of a compositor session that another replaced just
// then, is started anew at the next check, not only once it has been silent for long.
TEST_F(Watchdog, AStreamStoppedWhileStartingIsRestartedAtTheNextCheck) {
  nextScreen.stopsWhileStarting = "closed-lid mode moved the stream to the virtual display";
  startWatchdog(server, capture);
  settle();
  nextScreen.stopsWhileStarting.reset();
  tick();
  settle();
  EXPECT_EQ(capture.gen, 2u);
  EXPECT_EQ(lines(), lines::captureStopped("closed-lid mode moved the stream to the virtual display") + "\n" +
                         lines::captureRunning() + "\n");
}

TEST_F(Watchdog, ASupersededAttemptChangesNothingAndIsStopped) {
  startWatchdog(server, capture);
  auto first = std::move(controlled.front());
  controlled.clear();
  for (int i = 0; i < 3; ++i) tick();  // 6 s: not yet older than 6 s
  EXPECT_EQ(capture.gen, 1u);
  tick();
  EXPECT_EQ(capture.gen, 2u);
  first();
  q.poll();
  q.restart();
  EXPECT_FALSE(capture.cap);
  EXPECT_TRUE(capture.startedAt);
  EXPECT_EQ(lines(), "");
  settle();  // the stop of the late one, then the second attempt
  EXPECT_EQ(screens[0]->stops, 1);
  ASSERT_TRUE(capture.cap);
  EXPECT_EQ(lines(), lines::captureRunning() + "\n");
}

// Whichever thread lets go of a capturer last, it ends on the control thread, where its display
// connection was opened.
TEST_F(Watchdog, AReplacedCapturerEndsOnTheControlThread) {
  startWatchdog(server, capture);
  settle();
  screens[0]->onStop("display configuration changed");
  q.poll();
  q.restart();
  tick();
  ASSERT_EQ(controlled.size(), 1u);
  std::move(controlled.front())();
  controlled.pop_front();
  q.poll();  // the attempt's result replaces the capturer on q
  q.restart();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0]->stops, 1);
  EXPECT_FALSE(screens[0]->ended) << "not on q";
  ASSERT_EQ(controlled.size(), 1u);
  controlled.front()();
  EXPECT_TRUE(screens[0]->ended);
  controlled.pop_front();
  EXPECT_FALSE(screens[1]->ended);
}

TEST_F(Watchdog, APointerShownDuringTheStartReachesTheNewCapturer) {
  startWatchdog(server, capture);
  showCursor(capture, true);
  settle();
  EXPECT_FALSE(screens[0]->startedWithCursor);
  EXPECT_EQ(screens[0]->cursorChanges, (std::vector<bool>{true}));
  EXPECT_TRUE(capture.cap->config().showsCursor);
}

// Nobody watches at start-up: the capturer starts without grabbing. A viewer who comes while a
// start runs reaches the new capturer as soon as it is the current one.
TEST_F(Watchdog, ACapturerStartsWatchedExactlyWhenSomeoneWatches) {
  startWatchdog(server, capture);
  capture.viewers.clients.push_back(Client{});
  settle();
  EXPECT_EQ(screens[0]->watching, (std::vector<bool>{false, true}));
  EXPECT_TRUE(capture.cap->config().watched);

  capture.lastCb = distantPast;  // the stream stopped: the next start sees the viewer
  tick();
  settle();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[1]->watching, std::vector<bool>{true});
}

TEST_F(Watchdog, RefilterReachesTheCurrentCapturerOnly) {
  refilter(capture);  // nobody to tell yet
  startWatchdog(server, capture);
  settle();
  refilter(capture);
  settle();
  EXPECT_EQ(screens[0]->refilters, 1);
}

TEST_F(Watchdog, StuckOnlyPastTwentySecondsAwakeWithoutFrames) {
  startWatchdog(server, capture);
  settle();
  (void)lines();
  for (int i = 0; i < 9; ++i) {
    tick();
    settle();
  }
  EXPECT_FALSE(exitStatus);  // 18 s
  tick(2s);
  EXPECT_FALSE(exitStatus);  // exactly 20 s
  tick(1ns);
  EXPECT_EQ(exitStatus, stuckExitStatus);
  EXPECT_EQ(lines(), lines::captureStuck() + "\n");
}

TEST_F(Watchdog, ASleepingDisplayIsNeverStuckUntilTwentySecondsAfterWaking) {
  displays->sleeping = true;
  startWatchdog(server, capture);
  settle();
  for (int i = 0; i < 1800; ++i) {
    tick();
    settle();
  }
  EXPECT_FALSE(exitStatus);
  displays->sleeping = false;
  tick();  // awake from here
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_FALSE(exitStatus);
  tick(1ns);
  EXPECT_EQ(exitStatus, stuckExitStatus);
  EXPECT_NE(lines().find(lines::captureStuck() + "\n"), std::string::npos);
}

// Closed-lid mode drives the same restart through lastCb.
TEST_F(Watchdog, VirtualDisplayFollowsTheLid) {
  struct Step {
    bool lid;
    int others;
    bool refuse;
    std::string line;
    int live;
  } steps[] = {
      {false, 0, false, "", 0},
      {true, 1, false, "", 0},
      {true, 0, true, lines::virtualDisplayFailed() + "\n", 0},
      {true, 0, true, lines::virtualDisplayFailed() + "\n", 0},
      {true, 0, false, lines::virtualDisplayOn() + "\n", 1},
      {true, 2, false, "", 1},
      {false, 2, false, lines::virtualDisplayOff() + "\n", 0},
  };
  startLidPolling(server, capture);
  for (const auto& step : steps) {
    lid = step.lid;
    displays->others = step.others;
    displays->refuse = step.refuse;
    capture.lastCb = now;
    tick();
    EXPECT_EQ(lines(), step.line);
    EXPECT_EQ(*displays->live, step.live);
    EXPECT_EQ(capture.lastCb == distantPast, std::string_view(step.line).find(" o") != std::string_view::npos)
        << step.line;
  }
}

}  // namespace
}  // namespace vistrelo
