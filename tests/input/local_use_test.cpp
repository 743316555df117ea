#include "server/input/local_use.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "base/status_line.h"
#include "tests/support/recording_events.h"

namespace vistrelo {
namespace {

class FakeWatcher final : public PointerWatcher {
 public:
  explicit FakeWatcher(bool watching) : watching_(watching) {}
  bool start(std::function<void()> onLocalUse) override {
    onLocalUse_ = std::move(onLocalUse);
    return watching_;
  }
  void localUse() const { onLocalUse_(); }

 private:
  bool watching_;
  std::function<void()> onLocalUse_;
};

class LocalUse : public ::testing::Test {
 protected:
  LocalUse() { input.cursor.showCursor = [this](bool show) { shown.push_back(show); }; }

  std::string watch(FakeWatcher& watcher) {
    ::testing::internal::CaptureStdout();
    watchLocalMouse(watcher, input);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  asio::io_context q;
  Server server{.q = q};
  test::RecordingEvents events;
  Input input{.events = events, .server = server};
  std::vector<bool> shown;
};

TEST_F(LocalUse, ShowsThePointerOnceOnQ) {
  FakeWatcher watcher(true);
  EXPECT_EQ(watch(watcher), "");
  for (int i = 0; i < 3; ++i) watcher.localUse();
  EXPECT_TRUE(shown.empty()) << "only tasks on q change the cursor";
  q.run();
  EXPECT_EQ(shown, std::vector<bool>{true});
  EXPECT_TRUE(input.cursor.shown);
}

TEST_F(LocalUse, SaysSoWhenItCannotWatch) {
  FakeWatcher watcher(false);
  EXPECT_EQ(watch(watcher), lines::mouseWatchUnavailable() + "\n");
}

}  // namespace
}  // namespace vistrelo
