#include "server/input/reopening_events.h"

namespace vistrelo {

ReopeningEvents::ReopeningEvents(Opener open, Clock now) : open_(std::move(open)), now_(std::move(now)) {
  (void)live();
}

Events* ReopeningEvents::live() {
  if (current_ && current_->lost()) {
    current_.reset();
    // An X server on its way out may still take a connection only to drop it, and Xlib ends
    // the process when that happens inside XOpenDisplay.
    nextTry_ = now_() + retryInterval;
  }
  if (!current_ && now_() >= nextTry_) {
    nextTry_ = now_() + retryInterval;
    current_ = open_();
  }
  return current_.get();
}

}  // namespace vistrelo
