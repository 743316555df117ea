#pragma once
// Somebody using the computer's own pointing device shows the pointer in the stream.

#include "server/input/events.h"
#include "server/input/handle_input.h"

namespace vistrelo {

/// Starts the watcher so that local use shows the pointer in the stream (setCursor on q), or
/// prints the note that says it cannot.
void watchLocalMouse(PointerWatcher& watcher, Input& input);

}  // namespace vistrelo
