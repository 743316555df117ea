#pragma once
// The input commands of POST /input: one JSON object per request, carried out on iq.

#include <functional>
#include <optional>
#include <string_view>

#include "server/input/events.h"
#include "server/input/pointer.h"
#include "server/network/server.h"

namespace vistrelo {

/// Remote input's state, owned by main. Members marked q are touched only by tasks on q.
struct Input {
  Events& events;
  Server& server;                    // q
  Cursor cursor;                     // q
  std::function<void(bool on)> curtain;  // q: the phone's privacy curtain
  std::function<void()> lockSession;     // what the lock shortcut does
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  bool leftDown = false;             // the left button is held by a "down" command
  std::optional<Clock::time_point> lastWake;
};

/// Decodes one command and carries it out; bodies it cannot use change nothing. Runs on iq.
void handleInput(Input& input, std::string_view body);

/// Whether the body asks for the privacy curtain to go up, read as the command itself is read:
/// a key or value spelled with JSON escapes counts the same.
[[nodiscard]] bool asksForCurtain(std::string_view body);

/// Locks the session, as the lock shortcut does. Runs on iq.
void lockScreen(Input& input);

}  // namespace vistrelo
