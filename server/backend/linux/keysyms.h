#pragma once
// What the phone's key codes, modifier flags and characters mean as keysyms, the numbers X11 and
// Wayland compositors both name keys and characters by.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/input/events.h"

namespace vistrelo {

using Keysym = unsigned long;

/// The keysym the key at one of the phone's key codes gives on the US layout; none for other codes.
[[nodiscard]] std::optional<Keysym> keysymOf(std::uint16_t code);

/// The modifier keysyms to hold for these flags, each once, in pressing order.
[[nodiscard]] std::vector<Keysym> modifierKeysyms(KeyFlags flags, CommandKey command);

/// The keysym that types one Unicode scalar; none for controls with no key of their own.
[[nodiscard]] std::optional<Keysym> charKeysym(char32_t scalar);

/// The Unicode scalars of UTF-16 code units; an unpaired surrogate is left out.
[[nodiscard]] std::u32string scalars(std::u16string_view units);

/// The UTF-8 bytes of Unicode scalars.
[[nodiscard]] std::string utf8(std::u32string_view scalars);

}  // namespace vistrelo
