#pragma once
// For a back end that cannot tell the computer's own mouse from ours: it never reports local use.

#include "server/input/events.h"

namespace vistrelo {

class NoWatcher final : public PointerWatcher {
 public:
  bool start(std::function<void()>) override { return false; }
};

}  // namespace vistrelo
