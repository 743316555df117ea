#pragma once
// The only place that starts capture: every 2 seconds it checks that capture still calls back,
// starts a fresh capturer when it does not, and ends the process when capture is stuck.

#include "server/capture/capture.h"

namespace vistrelo {

/// Exit status of a server whose capture is stuck; the app starts a new one.
inline constexpr int stuckExitStatus = 3;

/// One check now, then one every 2 seconds for the life of the process. Runs on q.
void startWatchdog(Server& server, Capture& capture);

}  // namespace vistrelo
