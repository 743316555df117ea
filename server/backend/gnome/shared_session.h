#pragma once
// The one compositor session that capture and input share for the whole run, opened when first
// needed and opened anew once the compositor ended it (a new compositor came up).

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "server/backend/gnome/mutter_session.h"

namespace vistrelo {

class SharedSession {
 public:
  /// The live session, or why there is none.
  [[nodiscard]] Result<std::shared_ptr<MutterSession>> current();
  /// Calls handler for each move of the pointer by another hand than ours, in this session and
  /// in every later one.
  void watchLocalUse(std::function<void()> handler);

 private:
  std::mutex mutex_;
  std::shared_ptr<MutterSession> session_;
  std::function<void()> onLocalUse_;
};

}  // namespace vistrelo
