#include "server/backend/gnome/shared_session.h"

#include <utility>

namespace vistrelo {

Result<std::shared_ptr<MutterSession>> SharedSession::current() {
  std::lock_guard lock(mutex_);
  if (session_ && !session_->closed()) return session_;
  session_.reset();
  auto opened = MutterSession::open(recording_);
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

Result<void> SharedSession::recordVirtual() {
  auto opened = MutterSession::open(Recording::virtualMonitor);
  if (!opened) return Unexpected(opened.error());
  replace(std::move(*opened), Recording::virtualMonitor, "closed-lid mode moved the stream to the virtual display");
  return {};
}

void SharedSession::recordPrimary() {
  replace(nullptr, Recording::primaryMonitor, "closed-lid mode moved the stream back to the primary monitor");
}

// The session before is ended outside the lock: its watchers stop grabs, which may ask for the
// current session.
void SharedSession::replace(std::shared_ptr<MutterSession> session, Recording recording, const std::string& why) {
  std::shared_ptr<MutterSession> before;
  {
    std::lock_guard lock(mutex_);
    recording_ = recording;
    if (session && onLocalUse_) session->watchLocalUse(onLocalUse_);
    before = std::exchange(session_, std::move(session));
  }
  if (before) before->end(why);
}

void SharedSession::rememberPointer(const PointerImage& image) {
  std::lock_guard lock(mutex_);
  pointer_ = image;
}

PointerImage SharedSession::pointer() {
  std::lock_guard lock(mutex_);
  return pointer_;
}

}  // namespace vistrelo
