#include "server/main/keep_awake.h"

#include <string>

#include "base/child_process.h"

namespace vistrelo {

void startKeepAwake(pid_t holder) {
  // setsid --fork hands the inhibitor to init at once, so it never lingers as our zombie when
  // logind refuses it, and the short wait here is only for the fork.
  (void)runQuiet("setsid", {"--fork", "systemd-inhibit", "--what=idle:sleep", "--who=Vistrelo",
                            "--why=A paired phone may view and control this computer", "tail",
                            "--pid=" + std::to_string(holder), "-f", "/dev/null"});
}

}  // namespace vistrelo
