#include "server/capture/capturer.h"

#include <asio/post.hpp>

#include "base/status.h"
#include "base/status_line.h"
#include "server/capture/stream.h"

namespace vistrelo {
namespace {

// Why no display was chosen from the listing.
std::string noDisplayCause(const Result<Listing>& listing) {
  if (listing) return "display asleep";
  return listing.error().what.empty() ? "the screen cannot be read" : text(listing.error());
}

}  // namespace

Capturer::Capturer(Server& server, Capture& capture, std::unique_ptr<Screen> screen)
    : server_(server), capture_(capture), screen_(std::move(screen)) {}

Capturer::~Capturer() { stop(); }

Result<void> Capturer::begin(bool cursor) {
  std::lock_guard lock(mutex_);
  auto listing = screen_->displays();
  auto chosen = listing ? chooseDisplay(listing->displays, listing->mainId) : std::nullopt;
  if (!chosen) return failure("no display found (" + noDisplayCause(listing) + ")");
  size_ = outputSize(chosen->width, chosen->height);
  cfg_ = {.width = size_.width, .height = size_.height, .showsCursor = cursor, .watched = cfg_.watched};
  display_ = chosen;
  screen_->watch(cfg_.watched);
  auto started = screen_->start(
      *chosen, size_, cursor, [this](const Frame& frame) { onFrame(frame); },
      [this](const std::string& description) { onStopped(description); });
  if (!started) return started;
  streaming_ = true;
  return {};
}

void Capturer::showCursor(bool on) {
  std::lock_guard lock(mutex_);
  if (cfg_.showsCursor == on) return;
  cfg_.showsCursor = on;
  if (streaming_) screen_->showCursor(on);
}

void Capturer::watch(bool on) {
  std::lock_guard lock(mutex_);
  if (cfg_.watched == on) return;
  cfg_.watched = on;
  if (streaming_) screen_->watch(on);
}

void Capturer::refilter() {
  std::lock_guard lock(mutex_);
  if (display_ && streaming_) screen_->refilter();
}

void Capturer::stop() {
  std::lock_guard lock(mutex_);
  if (!streaming_) return;
  streaming_ = false;
  screen_->stop();
}

bool Capturer::streaming() const {
  std::lock_guard lock(mutex_);
  return streaming_;
}

StreamConfig Capturer::config() const {
  std::lock_guard lock(mutex_);
  return cfg_;
}

// One block on q per frame: the sign of life, and the picture when there is a new one.
void Capturer::onFrame(const Frame& frame) {
  Chunk jpeg = frame.status == FrameStatus::complete ? encoder_.encode(frame, size_) : nullptr;
  asio::post(server_.q, [&server = server_, &capture = capture_, jpeg = std::move(jpeg)]() mutable {
    auto now = capture.seams.now();
    capture.lastCb = now;
    capture.lastFrameCb = now;
    if (jpeg) publishFrame(capture, std::move(jpeg));
  });
}

void Capturer::onStopped(const std::string& description) {
  ended_ = true;
  say(lines::captureStopped(description));
  auto& capture = capture_;
  asio::post(server_.q, [&capture] {
    capture.lastCb = distantPast;
    capture.lastCapErr.reset();
  });
}

std::shared_ptr<Capturer> makeCapturer(Server& server, Capture& capture) {
  return {new Capturer(server, capture, capture.seams.makeScreen()),
          [&capture](Capturer* done) { capture.seams.control([done] { delete done; }); }};
}

void showCursor(Capture& capture, bool on) {
  capture.cursorShown = on;
  if (auto cap = capture.cap) capture.seams.control([cap, on] { cap->showCursor(on); });
}

void watch(Capture& capture) {
  // Held pictures are not sent, so none is taken; the release asks for the screen of then.
  bool on = watched(capture.viewers) && !capture.held;
  if (auto cap = capture.cap) capture.seams.control([cap, on] { cap->watch(on); });
}

void refilter(Capture& capture) {
  if (auto cap = capture.cap) capture.seams.control([cap] { cap->refilter(); });
}

}  // namespace vistrelo
