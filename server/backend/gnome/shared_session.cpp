#include "server/backend/gnome/shared_session.h"

namespace vistrelo {

std::shared_ptr<MutterSession> SharedSession::current(std::string& problem) {
  std::lock_guard lock(mutex_);
  if (session_ && !session_->closed()) return session_;
  session_.reset();
  auto opened = MutterSession::open();
  if (auto* why = std::get_if<std::string>(&opened)) {
    problem = *why;
    return nullptr;
  }
  session_ = std::move(std::get<std::unique_ptr<MutterSession>>(opened));
  if (onLocalUse_) session_->watchLocalUse(onLocalUse_);
  return session_;
}

void SharedSession::watchLocalUse(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  onLocalUse_ = std::move(handler);
  if (session_) session_->watchLocalUse(onLocalUse_);
}

}  // namespace vistrelo
