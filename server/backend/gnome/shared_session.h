#pragma once
// The one compositor session that capture and input share, opened when first needed and opened
// anew once the compositor ended it (a new compositor came up). It records the primary monitor,
// or a virtual monitor while closed-lid mode wants one.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "server/backend/gnome/mutter_session.h"

namespace vistrelo {

/// The pointer's image as a screen cast sent it: premultiplied ARGB words, empty while hidden.
struct PointerImage {
  Point hotspot;
  OutputSize size;
  std::vector<std::uint32_t> argb;
};

class SharedSession {
 public:
  /// The live session, or why there is none.
  [[nodiscard]] Result<std::shared_ptr<MutterSession>> current();
  /// Calls handler for each move of the pointer by another hand than ours, in this session and
  /// in every later one.
  void watchLocalUse(std::function<void()> handler);
  /// Opens a session of a virtual monitor, which from now on is the one given out; the session
  /// before it ends, which stops its grab and its input. Why not when the compositor refuses,
  /// and the session before it stays.
  [[nodiscard]] Result<void> recordVirtual();
  /// Ends the virtual monitor's session; the sessions given out from now on record the primary
  /// monitor.
  void recordPrimary();
  /// The pointer's image that a grab saw last, for the next grab: mutter sends a virtual
  /// monitor's stream the image only once it changes, and the image is the same on every monitor.
  void rememberPointer(const PointerImage& image);
  [[nodiscard]] PointerImage pointer();

 private:
  /// Makes a new session the one given out, and ends the one before it for this reason.
  void replace(std::shared_ptr<MutterSession> session, Recording recording, const std::string& why);

  std::mutex mutex_;
  Recording recording_ = Recording::primaryMonitor;
  std::shared_ptr<MutterSession> session_;
  std::function<void()> onLocalUse_;
  PointerImage pointer_;
};

}  // namespace vistrelo
