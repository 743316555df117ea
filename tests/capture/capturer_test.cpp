#include "server/capture/capturer.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "base/status_line.h"
#include "tests/support/fake_screen.h"

namespace vistrelo {
namespace {

using test::display;
using test::FakeScreen;
using test::ScreenLog;

class CapturerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Capturer> make() {
    return std::make_shared<Capturer>(server, capture, std::make_unique<FakeScreen>(log));
  }

  asio::io_context q;
  Server server{.q = q};
  Capture capture;
  std::shared_ptr<ScreenLog> log = std::make_shared<ScreenLog>();
};

TEST_F(CapturerTest, NoDisplayFailsWithTheReason) {
  log->listing = Listing{};
  EXPECT_EQ(make()->begin(false).error().what, "no display found (display asleep)");
  log->listing = failure("DISPLAY is not set");
  EXPECT_EQ(make()->begin(false).error().what, "no display found (DISPLAY is not set)");
  log->listing = failure("");
  EXPECT_EQ(make()->begin(false).error().what, "no display found (the screen cannot be read)");
  EXPECT_FALSE(log->started);
}

TEST_F(CapturerTest, BeginStreamsTheMainDisplayAtItsOutputSize) {
  log->listing = Listing{.displays = {display(1, 800, 600), display(2, 3024, 1964)}, .mainId = 2};
  auto capturer = make();
  EXPECT_TRUE(capturer->begin(true));
  EXPECT_TRUE(capturer->streaming());
  EXPECT_EQ(log->started->id, 2u);
  EXPECT_TRUE(log->startedWithCursor);
  auto cfg = capturer->config();
  EXPECT_EQ(cfg.width, 1600);
  EXPECT_EQ(cfg.height, 1039);
  EXPECT_TRUE(cfg.showsCursor);
}

TEST_F(CapturerTest, AFailedStartLeavesNoStream) {
  log->listing = Listing{.displays = {display(1, 800, 600)}, .mainId = 1};
  log->startResult = failure("MIT-SHM not available");
  auto capturer = make();
  EXPECT_EQ(capturer->begin(false).error().what, "MIT-SHM not available");
  EXPECT_FALSE(capturer->streaming());
}

TEST_F(CapturerTest, ShowCursorAppliesOneChangePerRealChange) {
  log->listing = Listing{.displays = {display(1, 800, 600)}, .mainId = 1};
  auto capturer = make();
  capturer->showCursor(true);  // before begin: only the configuration changes
  EXPECT_TRUE(log->cursorChanges.empty());
  ASSERT_TRUE(capturer->begin(false));
  capturer->showCursor(true);
  capturer->showCursor(true);
  capturer->showCursor(false);
  capturer->showCursor(false);
  EXPECT_EQ(log->cursorChanges, (std::vector<bool>{true, false}));
}

TEST_F(CapturerTest, RefilterOnlyOnceADisplayIsChosen) {
  log->listing = Listing{};
  auto failed = make();
  (void)failed->begin(false);
  failed->refilter();
  EXPECT_EQ(log->refilters, 0);
  log->listing = Listing{.displays = {display(1, 800, 600)}, .mainId = 1};
  auto running = make();
  ASSERT_TRUE(running->begin(false));
  running->refilter();
  EXPECT_EQ(log->refilters, 1);
}

TEST_F(CapturerTest, EveryCallbackMovesTheTimersOnlyCompleteFramesArePublished) {
  log->listing = Listing{.displays = {display(1, 64, 48)}, .mainId = 1};
  auto capturer = make();
  ASSERT_TRUE(capturer->begin(false));
  auto moment = Clock::time_point{} + std::chrono::hours(5);
  capture.seams.now = [&] { return moment; };

  log->onFrame(Frame{});
  q.poll();
  q.restart();
  EXPECT_EQ(capture.lastCb, moment);
  EXPECT_EQ(capture.lastFrameCb, moment);
  EXPECT_FALSE(capture.latest);

  std::vector<std::uint8_t> pixels(64 * 48 * 4, 0x80);
  moment += std::chrono::seconds(1);
  log->onFrame(Frame{FrameStatus::complete, pixels.data(), 64, 48, 64 * 4});
  q.poll();
  EXPECT_EQ(capture.lastCb, moment);
  ASSERT_TRUE(capture.latest);
  const auto& jpeg = *capture.latest->jpeg;
  auto* tj = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colours = 0;
  EXPECT_EQ(tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &width, &height,
                                &subsampling, &colours),
            0);
  tjDestroy(tj);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
}

TEST_F(CapturerTest, AStopReportsAndDemandsARestart) {
  log->listing = Listing{.displays = {display(1, 64, 48)}, .mainId = 1};
  auto capturer = make();
  ASSERT_TRUE(capturer->begin(false));
  capture.lastCb = Clock::now();
  capture.lastCapErr = "";
  testing::internal::CaptureStdout();
  log->onStop("display configuration changed");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines::captureStopped("display configuration changed") + "\n");
  q.poll();
  EXPECT_EQ(capture.lastCb, distantPast);
  EXPECT_EQ(capture.lastCapErr, std::nullopt) << "the next outcome is reported whatever it is";
}

}  // namespace
}  // namespace vistrelo
