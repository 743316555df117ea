// vistrelo-server: serves the screen and takes input over HTTPS for paired phones.

#include <cstdio>
#include <string>
#include <vector>

#include "base/base_checks.h"
#include "base/config.h"
#include "base/old_data_folder.h"
#include "base/status.h"
#include "base/status_line.h"
#include "base/user_folders.h"
#include "server/input/input_checks.h"
#include "server/main/command_line.h"
#include "server/main/device_commands.h"
#include "server/main/run_server.h"
#include "server/main/selftest.h"
#include "server/network/network_checks.h"
#include "server/network/phone_interface.h"
#include "server/pairing/pairing_checks.h"

namespace {

constexpr const char* usage =
    "Usage: vistrelo-server [PORT]\n"
    "  or:  vistrelo-server devices | allow DEVICE | block DEVICE | remove DEVICE\n"
    "  or:  vistrelo-server --selftest | --help | --version\n";

constexpr const char* help =
    "\n"
    "Serves this computer's screen and takes input over HTTPS (TLS 1.3) for phones paired with a\n"
    "six-digit code. PORT defaults to 8080; 0 takes any free port, and the port really bound is\n"
    "the one printed and advertised. docs/protocol.md describes what a phone sends.\n"
    "\n"
    "Commands:\n"
    "  devices        list the paired phones: token-hash prefix, allowed or blocked, name\n"
    "  allow DEVICE   let a blocked phone in again (DEVICE: the beginning of its token hash)\n"
    "  block DEVICE   keep a phone out but remember it, so it can be allowed without pairing\n"
    "  remove DEVICE  forget a phone; it must pair again\n"
    "  A server running on the same data folder applies allow, block and remove at once: a\n"
    "  blocked or removed phone loses its connections, an open stream too. Without one, the\n"
    "  command says so, and the next server to start uses the change.\n"
    "  --selftest     check the server's own logic and print \"selftest ok\"\n"
    "\n"
    "Signals:\n"
    "  SIGUSR1   open the pairing window for 120 seconds (again: restart the 120 seconds)\n"
    "  SIGUSR2   end the pairing in progress and close the window\n"
    "  SIGTERM   end the server\n"
    "  SIGRTMIN  read trusted.json again and close the connections of phones no longer in it\n"
    "            (allow, block and remove send it to the running server)\n"
    "\n"
    "Status lines on standard output (the tray app reads them):\n"
    "  Certificate fingerprint: HEX  SHA-256 of the certificate, to compare with the phone's\n"
    "  Data folder: PATH             where the files above are\n"
    "  Data folder moved from OLD to NEW / Data folder not moved from OLD to NEW (WHY): using PATH\n"
    "                                the first start moved the first versions' folder, or not\n"
    "  NOTE: Screen Recording missing\n"
    "                                the screen cannot be read\n"
    "  NOTE: Accessibility missing   input cannot be sent\n"
    "  Cause: WHY                    after a note or an error: what causes it and what to do\n"
    "  Input: AX yes|no, post yes|no\n"
    "                                whether input can be sent\n"
    "  NOTE: keep-awake unavailable, WHY / NOTE: no mDNS daemon ... / NOTE: mouse watching\n"
    "                                unavailable ...: the server goes on without that\n"
    "  https://ADDRESS:PORT          one per IPv4 address, once serving\n"
    "  PAIR-OPEN / PAIR-CLOSED       the pairing window opened / closed\n"
    "  PAIR-FROM IP LAT LON          a phone starts pairing (\"- -\" without a location)\n"
    "  PAIR CODE NAME                the code to show for that phone\n"
    "  Paired: NAME                  the phone is trusted\n"
    "  Devices reloaded: N allowed   trusted.json was read again after allow, block or remove\n"
    "  Not paired: NAME, ...         the code was right but the phone could not be stored\n"
    "  PAIR-END                      the pairing session ended\n"
    "  CURTAIN 1 / CURTAIN 0         the phone raised / lowered the privacy curtain\n"
    "  NOTE: privacy curtain unavailable\n"
    "                                the desktop's capture would show the curtain: the phone's\n"
    "                                curtain is refused, and the picture holds while a code shows\n"
    "  Curtain refused: ...          a phone asked for the curtain there\n"
    "  Capture running / Capture error: WHY / Capture stopped: WHY\n"
    "  Capture stuck - restarting    no picture for 20 s; the server exits 3\n"
    "  Virtual display on / off / failed   closed-lid mode\n"
    "  TLS identity: WHY             which step of making or loading identity.p12 failed\n"
    "  Error: no TLS identity / Error: port PORT not usable / Error: listener WHY /\n"
    "  Error: data folder PATH not usable\n"
    "                                the server cannot go on and exits 1\n"
    "\n"
    "Exit status: 0 after --help, --version, a passing --selftest or a device command; 1 after an\n"
    "error; 2 for a command line that makes no sense; 3 when the capture is stuck.\n"
    "\n"
    "Environment:\n"
    "  VISTRELO_MANUAL_PAIR=1        phones pair only while the window is opened (SIGUSR1)\n"
    "  VISTRELO_SLEEP                (any value) do not keep the computer awake\n"
    "  VISTRELO_LID=1                keep serving with the lid closed (virtual display)\n"
    "  VISTRELO_LID_FOLDER           the lid states to read (default /proc/acpi/button/lid)\n"
    "  VISTRELO_COMMAND_KEY=super    the phone's Command key presses Super, not Control\n"
    "  VISTRELO_IDENTITY_PASSPHRASE  passphrase of identity.p12 (default zobrilak)\n"
    "  DISPLAY                       the X display to serve, on an X11 session\n"
    "  XDG_SESSION_TYPE, WAYLAND_DISPLAY, XDG_CURRENT_DESKTOP\n"
    "                                a Wayland session of GNOME is served through its compositor,\n"
    "                                on the session bus (DBUS_SESSION_BUS_ADDRESS)\n"
    "  XDG_DATA_HOME                 holds the data folder (default HOME/.local/share)\n"
    "  HOME                          holds the data folder when XDG_DATA_HOME is not set\n"
    "\n"
    "Files:\n"
    "  In $XDG_DATA_HOME/vistrelo (~/.local/share/vistrelo; mode 0700, each file 0600):\n"
    "  identity.p12   TLS key and certificate; delete it for a new identity (phones pair again)\n"
    "  trusted.json   the phones allowed now (SHA-256 of each token to its name)\n"
    "  known.json     every phone paired and not removed, allowed or not\n"
    "  lockout.json   recent failed pairings per source\n"
    "  server.lock    locked by each running server, so that allow, block and remove find it\n";

// The phones of a data folder the first versions kept elsewhere are listed and changed too.
int runDeviceCommand(const vistrelo::CommandLine& line) {
  const auto moved = vistrelo::moveOldDataFolder(vistrelo::userFolders(vistrelo::processEnvironment).oldData(),
                                                 vistrelo::configOf(line.port, vistrelo::processEnvironment).folder);
  if (moved.line) std::puts(moved.line->c_str());
  return vistrelo::runDeviceCommand(moved.folder, line);
}

int misused(const std::string& problem) {
  std::fprintf(stderr, "vistrelo-server: %s\n%sTry vistrelo-server --help for more.\n", problem.c_str(), usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using vistrelo::Mode;
  auto line = vistrelo::parseCommandLine({argv + 1, argv + argc});
  switch (line.mode) {
    case Mode::selftest:
      return vistrelo::selftest(
          {vistrelo::baseChecks(), vistrelo::coreChecks(), vistrelo::pairingChecks(), vistrelo::inputChecks()});
    case Mode::help:
      std::printf("%s%s", usage, help);
      return 0;
    case Mode::version:
      std::printf("vistrelo-server " VISTRELO_VERSION " (phone interface %d)\n", vistrelo::phoneInterfaceVersion);
      return 0;
    case Mode::misuse:
      return misused(line.problem);
    case Mode::devices:
    case Mode::allow:
    case Mode::block:
    case Mode::remove:
      return runDeviceCommand(line);
    case Mode::serve:
      vistrelo::say(vistrelo::lines::withCause(vistrelo::runServer(line.port)));
      return 1;
  }
}
