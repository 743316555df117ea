#include "server/capture/stream.h"

#include <gtest/gtest.h>

#include "base/status_line.h"
#include "server/capture/capturer.h"
#include "tests/support/fake_screen.h"
#include "tests/support/fake_transport.h"

namespace vistrelo {
namespace {

using test::FakeTransport;

std::string part(const std::string& jpeg) {
  return "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg +
         "\r\n";
}

Chunk bytes(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

struct Viewer {
  explicit Viewer(asio::io_context& q) : c(std::make_shared<FakeTransport>(q)), conn(std::make_shared<Conn>(Conn{.c = c})) {}
  std::shared_ptr<FakeTransport> c;
  std::shared_ptr<Conn> conn;
};

class Stream : public ::testing::Test {
 protected:
  Stream() {
    server.after = [this](Clock::duration delay, Task task) { timers.push_back({delay, std::move(task)}); };
  }

  Viewer open() {
    Viewer viewer(q);
    openStream(capture, viewer.conn);
    return viewer;
  }

  void fireTimers() {
    auto due = std::exchange(timers, {});
    for (auto& [delay, task] : due) task();
  }

  asio::io_context q;
  Server server{.q = q};
  Capture capture;
  std::vector<std::pair<Clock::duration, Task>> timers;
};

TEST_F(Stream, HeadThenEachPictureFramedByteForByte) {
  auto viewer = open();
  EXPECT_TRUE(viewer.conn->streaming);
  ASSERT_EQ(viewer.c->sent.size(), 1u);
  EXPECT_EQ(viewer.c->sent[0],
            "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
            "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
  viewer.c->sendDone();

  std::string jpeg(12345, '\xff');
  publishFrame(capture, bytes(jpeg));
  ASSERT_EQ(viewer.c->sent.size(), 2u);
  EXPECT_EQ(viewer.c->sent[1], "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 12345\r\n\r\n" + jpeg + "\r\n");
}

TEST_F(Stream, ANewViewerGetsTheLatestPictureAtOnce) {
  publishFrame(capture, bytes("first"));
  publishFrame(capture, bytes("newest"));
  auto viewer = open();
  ASSERT_EQ(viewer.c->sent.size(), 2u);
  EXPECT_EQ(viewer.c->sent[1], part("newest"));
}

TEST_F(Stream, CaptureGrabsWhileAnyoneWatchesAndTheNextFirstViewerGetsNoStalePicture) {
  auto log = std::make_shared<test::ScreenLog>();
  capture.seams.control = [](Task task) { task(); };
  log->listing = Listing{.displays = {test::display(1, 800, 600)}, .mainId = 1};
  capture.cap = std::make_shared<Capturer>(server, capture, std::make_unique<test::FakeScreen>(log));
  capture.cap->watch(false);
  ASSERT_TRUE(capture.cap->begin(false));
  auto first = open();
  auto second = open();
  EXPECT_EQ(log->watching, (std::vector<bool>{false, true}));
  publishFrame(capture, bytes("seen"));
  first.c->deliver("", true);
  EXPECT_EQ(log->watching, (std::vector<bool>{false, true}));
  second.c->deliver("", true);
  EXPECT_EQ(log->watching, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(capture.latest);
  publishFrame(capture, bytes("taken before capture heard"));
  EXPECT_FALSE(capture.latest) << "a picture on its way when the last viewer left is stale too";

  auto next = open();
  EXPECT_EQ(log->watching, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(next.c->sent.size(), 1u) << "the head only, until capture has a picture of now";
  publishFrame(capture, bytes("now"));
  EXPECT_EQ(next.c->sent.back(), part("now"));
}

TEST_F(Stream, ABusyViewerSkipsPicturesAndGetsTheNewestAfterwards) {
  auto slow = open();
  auto quick = open();
  slow.c->sendDone();
  quick.c->sendDone();
  publishFrame(capture, bytes("one"));
  quick.c->sendDone();
  publishFrame(capture, bytes("two"));
  publishFrame(capture, bytes("three"));
  EXPECT_EQ(slow.c->sent, (std::vector<std::string>{slow.c->sent[0], part("one")}));
  EXPECT_EQ(quick.c->sent.back(), part("two"));

  slow.c->sendDone();
  publishFrame(capture, bytes("four"));
  EXPECT_EQ(slow.c->sent.back(), part("four"));
  EXPECT_EQ(slow.c->sent.size(), 3u);
}

TEST_F(Stream, RepushSendsTheLatestToIdleViewersEveryHalfSecond) {
  startRepush(server, capture);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, std::chrono::milliseconds(500));
  fireTimers();  // nothing published yet, nobody watching: it just re-arms
  ASSERT_EQ(timers.size(), 1u);

  auto busy = open();
  auto idle = open();
  publishFrame(capture, bytes("still"));
  idle.c->sendDone();
  fireTimers();
  EXPECT_EQ(idle.c->sent.back(), part("still"));
  EXPECT_EQ(idle.c->sent.size(), 3u);
  EXPECT_EQ(busy.c->sent.size(), 2u);  // its part is still on its way
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, std::chrono::milliseconds(500));
}

// While held, viewers get the picture from before the hold, re-sent as usual; new pictures reach
// them again only a settling time after the hold ends, and a hold taken again meanwhile stays.
TEST_F(Stream, HeldPicturesKeepTheOneFromBeforeUntilTheHoldSettled) {
  auto viewer = open();
  auto sendAndFlush = [&](const std::string& jpeg) {
    viewer.c->sendDone();
    publishFrame(capture, bytes(jpeg));
  };
  sendAndFlush("before");
  holdPictures(server, capture, true);
  sendAndFlush("code on screen");
  EXPECT_EQ(viewer.c->sent.back(), part("before"));
  startRepush(server, capture);
  viewer.c->sendDone();
  fireTimers();
  EXPECT_EQ(viewer.c->sent.back(), part("before"));
  auto late = open();
  EXPECT_EQ(late.c->sent.back(), part("before"));

  holdPictures(server, capture, false);
  ASSERT_EQ(timers.size(), 2u);  // the repush and the release
  EXPECT_EQ(timers[1].first, holdSettle);
  sendAndFlush("prompt going");
  EXPECT_EQ(viewer.c->sent.back(), part("before"));

  holdPictures(server, capture, true);  // a new code before the release is due
  fireTimers();
  sendAndFlush("second code");
  EXPECT_EQ(viewer.c->sent.back(), part("before"));

  holdPictures(server, capture, false);
  fireTimers();
  sendAndFlush("after");
  EXPECT_EQ(viewer.c->sent.back(), part("after"));
}

// A still screen sends nothing by itself: the grab rests while pictures are held, and the
// release asks for the screen of then, so a viewer who came during the hold gets a picture.
TEST_F(Stream, AHoldRestsTheGrabAndItsReleaseAsksForThePictureOfThen) {
  auto log = std::make_shared<test::ScreenLog>();
  capture.seams.control = [](Task task) { task(); };
  log->listing = Listing{.displays = {test::display(1, 800, 600)}, .mainId = 1};
  capture.cap = std::make_shared<Capturer>(server, capture, std::make_unique<test::FakeScreen>(log));
  ASSERT_TRUE(capture.cap->begin(false));
  holdPictures(server, capture, true);
  auto viewer = open();
  EXPECT_EQ(viewer.c->sent.size(), 1u) << "the head only: nothing from before the hold";
  EXPECT_EQ(log->watching.back(), false);
  holdPictures(server, capture, false);
  fireTimers();
  EXPECT_EQ(log->watching.back(), true);
  publishFrame(capture, bytes("now"));
  EXPECT_EQ(viewer.c->sent.back(), part("now"));
}

TEST_F(Stream, TheOneByteReadNoticesAViewerLeaving) {
  struct Case {
    const char* name;
    std::string data;
    bool finished;
    std::error_code error;
    bool stays;
  } cases[] = {
      {"end of stream", "", true, {}, false},
      {"error", "", false, std::make_error_code(std::errc::connection_reset), false},
      {"one byte", "x", false, {}, true},
  };
  for (const auto& c : cases) {
    capture.viewers.clients.clear();
    auto viewer = open();
    EXPECT_EQ(viewer.c->receiveMaximum, 1u);
    viewer.c->deliver(c.data, c.finished, c.error);
    EXPECT_EQ(capture.viewers.clients.size(), c.stays ? 1u : 0u) << c.name;
    EXPECT_EQ(viewer.c->cancelled(), !c.stays) << c.name;
    EXPECT_FALSE(viewer.c->reading()) << c.name;
  }
}

TEST_F(Stream, AFailingSendEndsTheSubscription) {
  auto head = open();
  head.c->sendDone(std::make_error_code(std::errc::broken_pipe));
  EXPECT_TRUE(head.c->cancelled());

  auto viewer = open();
  viewer.c->sendDone();
  publishFrame(capture, bytes("p"));
  viewer.c->sendDone(std::make_error_code(std::errc::broken_pipe));
  EXPECT_TRUE(capture.viewers.clients.empty());
  EXPECT_TRUE(viewer.c->cancelled());
}

TEST_F(Stream, TheLastViewerLeavingUnderTheCurtainLocksTheScreenOnce) {
  int locks = 0;
  capture.viewers.lockScreen = [&] { ++locks; };
  capture.viewers.curtainOn = true;
  auto first = open();
  auto second = open();
  testing::internal::CaptureStdout();
  first.c->deliver("", true);
  EXPECT_EQ(locks, 0);
  second.c->deliver("", true);
  EXPECT_EQ(locks, 1);
  EXPECT_FALSE(capture.viewers.curtainOn);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines::curtain(false) + "\n");
}

// A connection cancelled elsewhere fails its pending read on a later turn, which ends the viewer.
TEST_F(Stream, AViewerCancelledElsewhereLeavesToo) {
  int locks = 0;
  capture.viewers.lockScreen = [&] { ++locks; };
  capture.viewers.curtainOn = true;
  auto viewer = open();
  testing::internal::CaptureStdout();
  viewer.c->cancel();
  viewer.c->cancel();
  EXPECT_EQ(capture.viewers.clients.size(), 1u) << "not inside the cancel";
  q.poll();
  EXPECT_TRUE(capture.viewers.clients.empty());
  EXPECT_EQ(locks, 1);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines::curtain(false) + "\n");
}

TEST_F(Stream, TheCurtainIsAnnouncedAndItsWindowsLeftOutHalfASecondLater) {
  for (bool on : {true, false}) {
    testing::internal::CaptureStdout();
    setCurtain(server, capture, on);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), lines::curtain(on) + "\n");
    EXPECT_EQ(capture.viewers.curtainOn, on);
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, std::chrono::milliseconds(500));
    timers.clear();
  }
}

}  // namespace
}  // namespace vistrelo
