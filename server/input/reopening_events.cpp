#include "server/input/reopening_events.h"

namespace vistrelo {

ReopeningEvents::ReopeningEvents(Opener open, std::chrono::milliseconds afterLoss, Clock now)
    : open_(std::move(open)), afterLoss_(afterLoss), now_(std::move(now)) {
  (void)live();
}

Events* ReopeningEvents::live() {
  if (current_ && current_->lost()) {
    current_.reset();
    nextTry_ = now_() + afterLoss_;
  }
  if (!current_ && now_() >= nextTry_) {
    nextTry_ = now_() + retryInterval;
    current_ = open_();
  }
  return current_.get();
}

}  // namespace vistrelo
