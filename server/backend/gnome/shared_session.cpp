#include "server/backend/gnome/shared_session.h"

namespace vistrelo {

Result<std::shared_ptr<MutterSession>> SharedSession::current() {
  std::lock_guard lock(mutex_);
  if (session_ && !session_->closed()) return session_;
  session_.reset();
  auto opened = MutterSession::open();
  if (!opened) return Unexpected(opened.error());
  session_ = std::move(*opened);
  if (onLocalUse_) session_->watchLocalUse(onLocalUse_);
  return session_;
}

void SharedSession::watchLocalUse(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  onLocalUse_ = std::move(handler);
  if (session_) session_->watchLocalUse(onLocalUse_);
}

}  // namespace vistrelo
