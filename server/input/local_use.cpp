#include "server/input/local_use.h"

#include <asio/post.hpp>

#include "base/status.h"
#include "base/status_line.h"

namespace vistrelo {

void watchLocalMouse(PointerWatcher& watcher, Input& input) {
  bool started = watcher.start([&input] {
    asio::post(input.server.q, [&input] { setCursor(input.cursor, true); });
  });
  if (!started) say(lines::mouseWatchUnavailable());
}

}  // namespace vistrelo
