#pragma once
// A compositor's keymap for tests: xkbcommon compiles it from the system's layouts and writes it
// out as text, as a compositor does before it sends it to a client, and it never changes.

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "server/backend/gnome/keymap_source.h"

namespace vistrelo::test {

/// The keymap of these layouts (comma-separated, as "de,us"), on the keyboard model mutter uses.
inline Keymap namedKeymap(const char* layouts, const char* variants = "") {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES),
                                                                    xkb_context_unref);
  xkb_rule_names names{.rules = "evdev", .model = "pc105+inet", .layout = layouts, .variant = variants, .options = ""};
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
  if (!keymap) std::abort();
  std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), std::free);
  auto compiled = Keymap::compile(text.get());
  if (!compiled) std::abort();
  return std::move(compiled).value();
}

class FixedKeymap final : public KeymapSource {
 public:
  explicit FixedKeymap(std::optional<Keymap> keymap) : keymap_(std::move(keymap)) {}
  const Keymap* current() override { return keymap_ ? &*keymap_ : nullptr; }

 private:
  std::optional<Keymap> keymap_;
};

}  // namespace vistrelo::test
