// vistrelo-server: serves the screen and takes input over HTTPS for paired phones.

#include <cstdio>
#include <string>
#include <vector>

#include "server/capture/capture_checks.h"
#include "server/input/input_checks.h"
#include "server/main/command_line.h"
#include "server/main/run_server.h"
#include "server/main/selftest.h"
#include "server/network/network_checks.h"
#include "server/pairing/pairing_checks.h"

namespace {

constexpr const char* usage =
    "Usage: vistrelo-server [PORT]\n"
    "       vistrelo-server --selftest | --help | --version\n"
    "\n"
    "Serves this computer's screen and takes input over HTTPS (TLS 1.3) for phones\n"
    "paired with a six-digit code. PORT defaults to 8080.\n"
    "\n"
    "Environment:\n"
    "  VISTRELO_MANUAL_PAIR=1   pairing only while the window is opened by SIGUSR1\n"
    "  VISTRELO_SLEEP           (any value) do not keep the computer awake\n"
    "  VISTRELO_LID=1           keep serving with the lid closed (virtual display)\n"
    "  VISTRELO_IDENTITY_PASSPHRASE   passphrase of the identity archive\n"
    "\n"
    "Signals: SIGUSR1 opens the pairing window, SIGUSR2 ends pairing and closes it.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (vistrelo::modeOf(args)) {
    case vistrelo::Mode::selftest:
      return vistrelo::selftest(
          {vistrelo::coreChecks(), vistrelo::pairingChecks(), vistrelo::inputChecks(), vistrelo::captureChecks()});
    case vistrelo::Mode::help:
      std::fputs(usage, stdout);
      return 0;
    case vistrelo::Mode::version:
      std::puts("vistrelo-server " VISTRELO_VERSION);
      return 0;
    case vistrelo::Mode::serve:
      vistrelo::runServer(args);
  }
}
