#pragma once
// Keeping the computer awake while the server runs.

#include <sys/types.h>
#include <unistd.h>

#include "base/result.h"

namespace vistrelo {

/// Starts a logind idle and sleep inhibitor that lasts while the process holder lives (the
/// server by default) and then ends by itself. Never waited for. Or why it cannot, when a tool
/// it needs is missing.
[[nodiscard]] Result<void> startKeepAwake(pid_t holder = ::getpid());

}  // namespace vistrelo
