#pragma once
// A recording twin of the capture back end: tests script the listing and the start result,
// read back what the capturer asked for and play frames and stops into it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/capture/screen.h"

namespace vistrelo::test {

/// What one fake back end was told, kept by the test beyond the back end's life.
struct ScreenLog {
  Result<Listing> listing;
  Result<void> startResult;
  std::optional<Display> started;
  bool startedWithCursor = false;
  std::vector<bool> cursorChanges;
  std::vector<bool> watching;  // every watch call, before the start too
  int refilters = 0;
  int stops = 0;
  bool ended = false;  // the back end was destroyed
  Screen::FrameHandler onFrame;
  Screen::StopHandler onStop;
  std::optional<std::string> stopsWhileStarting;  // the grab ends for this reason before start returns
};

class FakeScreen : public Screen {
 public:
  explicit FakeScreen(std::shared_ptr<ScreenLog> log) : log_(std::move(log)) {}
  ~FakeScreen() override { log_->ended = true; }

  Result<Listing> displays() override { return log_->listing; }
  Result<void> start(const Display& display, OutputSize, bool showsCursor, FrameHandler onFrame,
                     StopHandler onStop) override {
    if (!log_->startResult) return log_->startResult;
    log_->started = display;
    log_->startedWithCursor = showsCursor;
    log_->onFrame = std::move(onFrame);
    log_->onStop = std::move(onStop);
    if (log_->stopsWhileStarting) log_->onStop(*log_->stopsWhileStarting);
    return {};
  }
  void showCursor(bool on) override { log_->cursorChanges.push_back(on); }
  void watch(bool on) override { log_->watching.push_back(on); }
  void refilter() override { ++log_->refilters; }
  void stop() override {
    ++log_->stops;
    log_->onFrame = nullptr;
    log_->onStop = nullptr;
  }

 private:
  std::shared_ptr<ScreenLog> log_;
};

/// A scripted display configuration; counts the virtual displays that exist.
class FakeDisplays : public DisplayControl {
 public:
  bool asleep() override { return sleeping; }
  int otherActiveDisplays() override { return others; }
  std::unique_ptr<VirtualDisplay> addVirtualDisplay() override {
    if (refuse) return nullptr;
    return std::make_unique<Virtual>(live);
  }

  bool sleeping = false;
  int others = 0;
  bool refuse = false;
  std::shared_ptr<int> live = std::make_shared<int>(0);

 private:
  struct Virtual : VirtualDisplay {
    explicit Virtual(std::shared_ptr<int> live) : count(std::move(live)) { ++*count; }
    ~Virtual() override { --*count; }
    std::shared_ptr<int> count;
  };
};

/// One display of the given size in points, one pixel per point.
inline Display display(std::uint32_t id, int width, int height) {
  return {.id = id, .pixels = {0, 0, width, height}, .width = width, .height = height};
}

}  // namespace vistrelo::test
