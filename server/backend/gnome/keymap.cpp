#include "server/backend/gnome/keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>
#include <string>

namespace vistrelo {
namespace {

// xkb numbers keys from the kernel's codes plus 8, as X did.
constexpr std::uint32_t evdevOffset = 8;
// X programs on XWayland get keys up to X's last keycode only: the keys of multimedia keyboards
// beyond it (a Euro key, on the model mutter compiles) would type nothing there.
constexpr xkb_keycode_t lastXKey = 255;

xkb_keycode_t lastKey(xkb_keymap* keymap) { return std::min(xkb_keymap_max_keycode(keymap), lastXKey); }

using Context = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>;
using State = std::unique_ptr<xkb_state, decltype(&xkb_state_unref)>;

// A state with nothing pressed and the layout locked, as a compositor has it after switching to it.
State stateOn(xkb_keymap* keymap, unsigned layout) {
  State state(xkb_state_new(keymap), xkb_state_unref);
  if (state) xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, layout);
  return state;
}

// The keys that hold one modifier while pressed, found by pressing each on a state of its own:
// the lowest key for each modifier. Keys that lock or latch (Caps Lock, Num Lock) would change
// what the person at the computer types next, and are left out.
std::map<unsigned, std::uint32_t> modifierKeysOn(xkb_keymap* keymap, unsigned layout) {
  std::map<unsigned, std::uint32_t> keys;
  for (auto key = xkb_keymap_min_keycode(keymap); key <= lastKey(keymap); ++key) {
    auto state = stateOn(keymap, layout);
    if (!state) break;
    xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
    auto held = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
    auto kept = xkb_state_serialize_mods(state.get(), xkb_state_component(XKB_STATE_MODS_LATCHED | XKB_STATE_MODS_LOCKED));
    if (std::popcount(held) == 1 && kept == 0) keys.try_emplace(std::countr_zero(held), key);
  }
  return keys;
}

// A character beyond Latin-1 has two keysyms: the one X named it by first (Cyrillic_zhe) and
// 0x1000000 plus its code point; layouts may use either.
xkb_keysym_t otherForm(xkb_keysym_t keysym) {
  constexpr xkb_keysym_t unicode = 0x1000000;
  if (keysym > unicode) return xkb_utf32_to_keysym(keysym - unicode);
  auto scalar = xkb_keysym_to_utf32(keysym);
  return scalar >= 0x100 ? unicode + scalar : keysym;
}

}  // namespace

Keymap::Keymap(std::shared_ptr<xkb_keymap> keymap) : keymap_(std::move(keymap)) {
  for (unsigned layout = 0; layout < xkb_keymap_num_layouts(keymap_.get()); ++layout) {
    modifierKeys_.push_back(modifierKeysOn(keymap_.get(), layout));
  }
}

Result<Keymap> Keymap::compile(std::string_view text) {
  // The text holds the whole keymap: no include path or environment has a say.
  Context context(xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)),
                  xkb_context_unref);
  if (!context) return failure("The keyboard map could not be read", "xkbcommon has no context");
  std::string terminated(text);
  std::shared_ptr<xkb_keymap> keymap(
      xkb_keymap_new_from_string(context.get(), terminated.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS),
      xkb_keymap_unref);
  if (!keymap) return failure("The keyboard map could not be read", "xkbcommon refused the compositor's keymap");
  return Keymap(std::move(keymap));
}

Result<Keymap> Keymap::ofLayouts(const std::string& layouts) {
  Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
  if (!context) return failure("The keyboard map could not be read", "xkbcommon has no context");
  xkb_rule_names names{.rules = "evdev", .model = "pc105", .layout = layouts.c_str(), .variant = "", .options = ""};
  std::shared_ptr<xkb_keymap> keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
                                     xkb_keymap_unref);
  if (!keymap) return failure("The keyboard map of " + layouts + " could not be read", "xkeyboard-config lacks it");
  return Keymap(std::move(keymap));
}

std::vector<std::optional<KeyPress>> Keymap::places(std::uint32_t keysym) const {
  std::vector<std::optional<KeyPress>> found;
  for (unsigned layout = 0; layout < layouts(); ++layout) found.push_back(place(keysym, layout));
  return found;
}

std::optional<KeyPress> Keymap::place(std::uint32_t keysym, unsigned layout) const {
  auto* keymap = keymap_.get();
  const auto& modifierKeys = modifierKeys_[layout];
  auto state = stateOn(keymap, layout);
  if (!state) return std::nullopt;
  auto reachable = [&modifierKeys](xkb_mod_mask_t mask) {
    for (unsigned index = 0; index < 32; ++index) {
      if ((mask >> index & 1) && !modifierKeys.contains(index)) return false;
    }
    return true;
  };
  auto other = otherForm(keysym);
  std::optional<xkb_keycode_t> bestKey;
  xkb_mod_mask_t bestMask = 0;
  for (auto key = xkb_keymap_min_keycode(keymap); key <= lastKey(keymap); ++key) {
    // A key with fewer layouts than the keymap falls back to one of its own, as the compositor's
    // state says.
    auto keyLayout = xkb_state_key_get_layout(state.get(), key);
    if (keyLayout == XKB_LAYOUT_INVALID) continue;
    for (unsigned level = 0; level < xkb_keymap_num_levels_for_key(keymap, key, keyLayout); ++level) {
      const xkb_keysym_t* keysyms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap, key, keyLayout, level, &keysyms) != 1) continue;
      if (keysyms[0] != keysym && keysyms[0] != other) continue;
      xkb_mod_mask_t masks[16];
      auto count = xkb_keymap_key_get_mods_for_level(keymap, key, keyLayout, level, masks, std::size(masks));
      for (std::size_t i = 0; i < count; ++i) {
        if (!reachable(masks[i])) continue;
        if (!bestKey || std::popcount(masks[i]) < std::popcount(bestMask)) bestKey = key, bestMask = masks[i];
      }
    }
  }
  if (!bestKey) return std::nullopt;
  KeyPress press{*bestKey - evdevOffset, {}};
  for (auto [index, key] : modifierKeys) {
    if (bestMask >> index & 1) press.modifiers.push_back(key - evdevOffset);
  }
  return press;
}

std::optional<KeyPress> samePlace(const std::vector<std::optional<KeyPress>>& places) {
  if (places.empty() || !places.front()) return std::nullopt;
  bool same = std::ranges::all_of(places, [&places](const auto& place) { return place == places.front(); });
  if (!same) return std::nullopt;
  return places.front();
}

}  // namespace vistrelo
