#pragma once
// The one compositor session that capture and input share for the whole run, opened when first
// needed and opened anew once the compositor ended it (a new compositor came up).

#include <memory>
#include <mutex>
#include <string>

#include "server/backend/gnome/mutter_session.h"

namespace vistrelo {

class SharedSession {
 public:
  /// The live session, or null with why in problem.
  [[nodiscard]] std::shared_ptr<MutterSession> current(std::string& problem);

 private:
  std::mutex mutex_;
  std::shared_ptr<MutterSession> session_;
};

}  // namespace vistrelo
