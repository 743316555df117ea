#pragma once
// Key presses and typed text, built from the events of the event services.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/input/events.h"

namespace vistrelo {

/// One press and release of a key; arrow keys also carry the numeric-pad and function flags.
void pressKey(Events& events, std::uint16_t code, KeyFlags flags);

/// Types the first `limit` characters (grapheme clusters) of UTF-8 text; a line feed, alone or
/// after a carriage return, is one Return key.
void typeText(Events& events, std::string_view utf8, std::size_t limit);

}  // namespace vistrelo
