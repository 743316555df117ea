#include "app/host/end_with_app.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace vistrelo {

void endWithApp(QProcess& child) {
  const pid_t app = ::getpid();
  // Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
  // An app that ended before the tie was made left the child to another parent, which the
  // signal would never come from: that child ends at once.
  child.setChildProcessModifier([app] {
    (void)::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != app) ::_exit(127);
  });
}

}  // namespace vistrelo
