#include "server/input/shortcuts.h"

#include "server/input/key_table.h"

namespace vistrelo {

std::optional<Shortcut> systemShortcut(std::uint16_t code, KeyFlags flags) {
  if (code == key::q && flags == flag::controlCommand) return Shortcut::lockScreen;
  if (code == key::c && flags == flag::function) return Shortcut::controlPanel;
  if (code == key::n && flags == flag::function) return Shortcut::notificationPanel;
  return std::nullopt;
}

}  // namespace vistrelo
