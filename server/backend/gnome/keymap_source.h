#pragma once
// Where the compositor's keyboard map comes from: the seam between the event services and the
// Wayland connection that reads it, with a twin holding a fixed keymap in tests.

#include "server/backend/gnome/keymap.h"

namespace vistrelo {

class KeymapSource {
 public:
  virtual ~KeymapSource() = default;
  /// The compositor's keymap as it is now, valid until the next call; none while it gave none.
  [[nodiscard]] virtual const Keymap* current() = 0;
};

}  // namespace vistrelo
