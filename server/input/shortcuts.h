#pragma once
// The system shortcuts that the phone sends, which mean desktop actions, not key presses.

#include <cstdint>
#include <optional>

#include "server/input/events.h"

namespace vistrelo {

enum class Shortcut { lockScreen, controlPanel, notificationPanel };

/// The system shortcut a key press with these flags stands for, or none for an ordinary key.
[[nodiscard]] std::optional<Shortcut> systemShortcut(std::uint16_t code, KeyFlags flags);

}  // namespace vistrelo
