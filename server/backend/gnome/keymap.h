#pragma once
// A compositor's keyboard map as xkbcommon reads it, and where on it each keysym is typed: the
// key and the modifiers its level needs, on each of the keymap's layouts.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct xkb_keymap;

namespace vistrelo {

/// A key to press as evdev numbers keys (xkb's keycode less 8), with the modifier keys its
/// level needs, held around it in this order.
struct KeyPress {
  std::uint32_t code = 0;
  std::vector<std::uint32_t> modifiers;
  bool operator==(const KeyPress&) const = default;
};

class Keymap {
 public:
  /// Compiles a keymap in xkb's text form, as a Wayland compositor sends it; why not when
  /// xkbcommon refuses it.
  [[nodiscard]] static Result<Keymap> compile(std::string_view text);
  /// The keymap of these layouts (comma-separated, as "de,us") from the system's xkeyboard-config,
  /// on the keyboard model mutter uses.
  [[nodiscard]] static Result<Keymap> ofLayouts(const std::string& layouts);

  [[nodiscard]] std::size_t layouts() const { return modifierKeys_.size(); }
  /// Where each layout has the keysym, with the fewest modifiers and then on the lowest key;
  /// none on a layout that lacks it, or has it only behind a locking modifier (Caps Lock).
  [[nodiscard]] std::vector<std::optional<KeyPress>> places(std::uint32_t keysym) const;

 private:
  using ModifierKeys = std::map<unsigned, std::uint32_t>;  // modifier index to the key that sets it
  explicit Keymap(std::shared_ptr<xkb_keymap> keymap);
  [[nodiscard]] std::optional<KeyPress> place(std::uint32_t keysym, unsigned layout) const;

  std::shared_ptr<xkb_keymap> keymap_;
  std::vector<ModifierKeys> modifierKeys_;  // one per layout
};

/// The key that types keysym whichever of the keymap's layouts is current: its place when it
/// is the same on every layout; none otherwise.
[[nodiscard]] std::optional<KeyPress> samePlace(const std::vector<std::optional<KeyPress>>& places);

}  // namespace vistrelo
