#include "server/capture/watchdog.h"

#include <asio/post.hpp>

#include "base/status.h"
#include "base/status_line.h"
#include "server/capture/capturer.h"

namespace vistrelo {
namespace {

constexpr auto checkEvery = std::chrono::seconds(2);
constexpr auto silentLimit = std::chrono::seconds(5);
constexpr auto attemptLimit = std::chrono::seconds(6);
constexpr auto stuckLimit = std::chrono::seconds(20);

void stopLater(Capture& capture, std::shared_ptr<Capturer> capturer) {
  if (capturer && capturer->streaming()) capture.seams.control([capturer] { capturer->stop(); });
}

// The end of an attempt, on q. Only the newest attempt may change what the others see.
void finish(Capture& capture, std::shared_ptr<Capturer> fresh, StreamConfig wanted, std::uint64_t attempt,
            const Result<void>& started) {
  if (attempt != capture.gen) {
    stopLater(capture, std::move(fresh));
    return;
  }
  if (!started) {
    capture.latest.reset();
  } else {
    capture.cap = fresh;
    // A grab that ended while it started, its stop's own note already handled, is no sign of life.
    capture.lastCb = fresh->ended() ? distantPast : capture.seams.now();
    if (capture.cursorShown != wanted.showsCursor) showCursor(capture, capture.cursorShown);
    if (watched(capture.viewers) != wanted.watched) watch(capture);
  }
  auto outcome = started ? std::string() : text(started.error());
  if (outcome != capture.lastCapErr) {
    capture.lastCapErr = outcome;
    say(outcome.empty() ? lines::captureRunning() : lines::captureError(outcome));
  }
  capture.startedAt.reset();
}

// Only the pointer and the viewers of the wanted configuration count; the capturer sizes itself.
void restartCapture(Server& server, Capture& capture, std::shared_ptr<Capturer> old, StreamConfig wanted,
                    std::uint64_t attempt) {
  capture.seams.control([&server, &capture, old = std::move(old), wanted, attempt] {
    if (old) old->stop();
    auto fresh = makeCapturer(server, capture);
    fresh->watch(wanted.watched);
    auto started = fresh->begin(wanted.showsCursor);
    asio::post(server.q, [&capture, fresh, wanted, attempt, started] {
      finish(capture, fresh, wanted, attempt, started);
    });
  });
}

void check(Server& server, Capture& capture) {
  auto now = capture.seams.now();
  if (capture.seams.displays->asleep()) {
    capture.awakeSince.reset();
  } else if (!capture.awakeSince) {
    capture.awakeSince = now;
  }
  if (capture.awakeSince && longerThan(now, *capture.awakeSince, stuckLimit) &&
      longerThan(now, capture.lastFrameCb, stuckLimit)) {
    say(lines::captureStuck());
    capture.seams.exit(stuckExitStatus);
    return;
  }
  if (longerThan(now, capture.lastCb, silentLimit) &&
      (!capture.startedAt || longerThan(now, *capture.startedAt, attemptLimit))) {
    capture.startedAt = now;
    capture.gen += 1;
    restartCapture(server, capture, capture.cap,
                   {.showsCursor = capture.cursorShown, .watched = watched(capture.viewers)}, capture.gen);
  }
  server.after(checkEvery, [&server, &capture] { check(server, capture); });
}

}  // namespace

void startWatchdog(Server& server, Capture& capture) { check(server, capture); }

}  // namespace vistrelo
