#pragma once
// A compositor's keymap for tests, compiled from the system's layouts, that never changes.

#include <cstdlib>
#include <optional>

#include "server/backend/gnome/keymap_source.h"

namespace vistrelo::test {

/// The keymap of these layouts (comma-separated, as "de,us"); a layout the system lacks ends
/// the test program.
inline Keymap namedKeymap(const char* layouts) {
  auto keymap = Keymap::ofLayouts(layouts);
  if (!keymap) std::abort();
  return std::move(keymap).value();
}

class FixedKeymap final : public KeymapSource {
 public:
  explicit FixedKeymap(std::optional<Keymap> keymap) : keymap_(std::move(keymap)) {}
  const Keymap* current() override { return keymap_ ? &*keymap_ : nullptr; }

 private:
  std::optional<Keymap> keymap_;
};

}  // namespace vistrelo::test
