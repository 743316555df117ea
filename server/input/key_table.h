#pragma once
// The phone names keys and modifiers; these tables turn the names into the key codes and event
// flags the phone's key names were defined against, which each back end maps to its own keys.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/input/events.h"

namespace vistrelo {

/// Event flag bits.
namespace flag {
inline constexpr KeyFlags command = 0x100000;
inline constexpr KeyFlags control = 0x40000;
inline constexpr KeyFlags option = 0x80000;
inline constexpr KeyFlags shift = 0x20000;
inline constexpr KeyFlags function = 0x800000;
inline constexpr KeyFlags numericPad = 0x200000;
inline constexpr KeyFlags controlCommand = control | command;
}  // namespace flag

/// Key codes the server presses on its own.
namespace key {
inline constexpr std::uint16_t c = 8;
inline constexpr std::uint16_t q = 12;
inline constexpr std::uint16_t enter = 36;
inline constexpr std::uint16_t n = 45;
inline constexpr std::uint16_t left = 123;
inline constexpr std::uint16_t up = 126;
}  // namespace key

/// Key name (lower case) to virtual key code: 52 entries, every code once.
[[nodiscard]] const std::map<std::string, std::uint16_t, std::less<>>& keyTable();

/// The key code of a name, case-insensitive, with y and z exchanged; none when not in the table.
[[nodiscard]] std::optional<std::uint16_t> keyCode(std::string_view name);

/// The flags of these modifier names ("cmd", "ctrl", "alt", "shift", "fn"), compared exactly.
[[nodiscard]] KeyFlags modFlags(const std::vector<std::string>& names);

/// Control, unless the setting (VISTRELO_COMMAND_KEY) is "super".
[[nodiscard]] CommandKey commandKeyFrom(std::string_view setting);

}  // namespace vistrelo
