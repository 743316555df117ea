#include "server/main/run_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <cstdio>
#include <cstdlib>

#include "server/backend/backend.h"
#include "base/config.h"
#include "base/old_data_folder.h"
#include "base/status.h"
#include "base/status_line.h"
#include "base/trust_files.h"
#include "base/user_folders.h"
#include "server/capture/capture.h"
#include "server/capture/capturer.h"
#include "server/capture/closed_lid.h"
#include "server/capture/stream.h"
#include "server/capture/watchdog.h"
#include "server/input/handle_input.h"
#include "server/input/input_queue.h"
#include "server/input/key_table.h"
#include "server/input/local_use.h"
#include "server/main/keep_awake.h"
#include "server/main/server_lock.h"
#include "server/main/session_backend.h"
#include "server/network/computer_name.h"
#include "server/network/connection.h"
#include "server/network/dns_sd.h"
#include "server/network/lan_ips.h"
#include "server/network/port_problem.h"
#include "server/network/serial_queue.h"
#include "server/network/tls_identity.h"
#include "server/network/transport_asio.h"
#include "server/pairing/lock_file.h"
#include "server/pairing/pair_route.h"
#include "server/pairing/pairing_state.h"
#include "server/pairing/pairing_window.h"

namespace vistrelo {
namespace {

constexpr auto screensaverCheckEvery = std::chrono::seconds(5);

std::string joined(const std::vector<std::string>& texts, char separator) {
  std::string all;
  for (const auto& text : texts) {
    if (!all.empty()) all += separator;
    all += text;
  }
  return all;
}

void notePermissions(const Backend& backend) {
  auto permissions = backend.permissions();
  if (!permissions.screen) say(lines::withCause(permissions.screen.error()));
  if (!permissions.input) say(lines::withCause(permissions.input.error()));
  say(lines::inputSummary(permissions.input.has_value(), permissions.input.has_value()));
}

// A grab that shows the app's own windows would show its curtain and its pairing code too: the
// curtain is refused, and the picture is held while a code shows.
void guardOwnWindows(const Backend& backend, Server& server, Pairing& pairing, Capture& capture) {
  if (backend.showsOwnWindows.empty()) return;
  say(lines::curtainMissing());
  say(lines::cause(backend.showsOwnWindows));
  server.routes.refuseInput = [](std::string_view body) -> std::optional<std::string> {
    if (!asksForCurtain(body)) return std::nullopt;
    say(lines::curtainRefused());
    return "curtain";
  };
  pairing.codeShown = [&server, &capture](bool shown) { holdPictures(server, capture, shown); };
}

// The display, or the session manager, may come, go and come back while the server runs. Why
// the screensaver cannot be held off is said once, not again each time it is tried.
void holdScreensaverOff(Server& server, const Backend& backend, const std::string& saidBefore = {}) {
  auto held = backend.suspendScreensaver();
  auto why = held ? std::string() : text(held.error());
  if (!why.empty() && why != saidBefore) say(lines::keepAwakeUnavailable(why));
  server.after(screensaverCheckEvery, [&server, &backend, why] { holdScreensaverOff(server, backend, why); });
}

// The way out once serving, for a stuck capture or a failed listener: the status line first,
// then no clean-up, which could hang.
[[noreturn]] void exitNow(int status) {
  std::fflush(stdout);
  std::_Exit(status);
}

// A device command changed the trust files: they are read under the folder lock, so never
// between its two writes, and a phone taken out loses its connections now.
void reloadTrusted(Server& server) {
  {
    const FolderLock lock(server.config.folder.dir);
    server.trusted = readDevices(server.config.folder.trustFile());
  }
  closeUntrusted(server);
  say(lines::devicesReloaded(server.trusted.size()));
}

// Signals arrive as ordinary callbacks on q, never in signal context.
void handleSignals(asio::signal_set& signals, Server& server, Pairing& pairing) {
  signals.async_wait([&signals, &server, &pairing](std::error_code error, int number) {
    if (error) return;
    if (number == SIGUSR1) handleOpenSignal(server, pairing);
    if (number == SIGUSR2) handleCancelSignal(server, pairing);
    if (number == reloadSignal()) reloadTrusted(server);
    handleSignals(signals, server, pairing);
  });
}

// Port 0 takes any free port; from here on the port is the one really bound. A listener that
// fails later ends the process at once, as a stuck capture does: whoever started the server
// starts it again.
Result<std::unique_ptr<Listener>> listen(asio::io_context& q, Server& server, const TlsIdentity& identity) {
  auto listening = makeAsioListener(q, server.config.port, identity);
  auto& listener = listening.listener;
  if (!listener) {
    return failure(lines::portUnusable(server.config.port), portProblem(listening.error, server.config.port));
  }
  server.config.port = listener->port();
  listener->setFailureHandler([](const std::string& description) {
    say(lines::listenerError(description));
    exitNow(1);
  });
  listener->setConnectionHandler([&server](std::shared_ptr<Transport> connection) { serve(server, std::move(connection)); });
  return std::move(listener);
}

// The record is made once: addresses that change later are not announced.
std::unique_ptr<Advertisement> advertiseOnNetwork(const Server& server) {
  return advertise(server.computerName, "_vistrelo._tcp", server.config.port,
                   {{"a", joined(lanIPs(true), ',')},
                    {"p", std::to_string(server.config.port)},
                    {"f", server.fingerprint.substr(0, 16)}},
                   [] { say(lines::noMdnsDaemon()); });
}

void printAddresses(const Server& server) {
  for (const auto& address : lanIPs(false)) say(lines::address(address, server.config.port));
}

}  // namespace

Problem runServer(std::uint16_t port) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  umask(077);
  // A write to an X server or a peer that went away must fail that write, not end the server.
  signal(SIGPIPE, SIG_IGN);

  asio::io_context q;
  Server server{.q = q, .config = configOf(port, processEnvironment)};
  const Backend backend = sessionBackend(processEnvironment);
  server.after = asioTimers(q);
  server.newTimer = asioTimerMaker(q);
  server.lanAddresses = [] { return lanIPs(false); };
  server.computerName = computerName();
  const auto moved = moveOldDataFolder(userFolders(processEnvironment).oldData(), server.config.folder);
  server.config.folder = moved.folder;
  if (moved.line) say(*moved.line);
  // Without it every later step fails for a reason that hides this one (the identity tool's).
  if (auto made = makeDataDir(server.config.folder); !made) {
    return {lines::dataFolderUnusable(server.config.folder.dir.string()),
            text(made.error()) + "; HOME (or XDG_DATA_HOME) must name a folder this user may write"};
  }

  auto identity = loadIdentity(server.config.folder, server.config.passphrase);
  if (!identity) {
    say(lines::identityCause(describe(identity.error())));
    return {lines::noIdentity()};
  }
  server.fingerprint = identity->fingerprint;
  say(lines::certificate(server.fingerprint));
  say(lines::dataFolder(server.config.folder.dir.string()));

  Pairing pairing;
  pairing.fails = loadLock(server.config.folder).value_or(Fails{});
  server.routes.pair = [&server, &pairing](const Conn& conn, const Req& req) {
    return pairRoute(server, pairing, conn, req);
  };

  asio::signal_set signals(q, SIGUSR1, SIGUSR2, reloadSignal());
  handleSignals(signals, server, pairing);
  // Found by device commands only once their signal is handled, and before the files are read,
  // so no change made from here on is missed.
  const ServerLock findable(server.config.folder);
  server.trusted = loadDevices(server.config.folder.trustFile());
  (void)loadDevices(server.config.folder.knownFile());

  notePermissions(backend);
  if (server.config.keepAwake) {
    if (auto started = startKeepAwake(); !started) say(lines::keepAwakeUnavailable(text(started.error())));
    holdScreensaverOff(server, backend);
  }

  SerialQueue captureControl("vistrelo.capctl");
  auto onCaptureControl = [&captureControl](Task task) { asio::post(captureControl.context(), std::move(task)); };
  Capture capture{.seams = {.control = onCaptureControl,
                            .makeScreen = backend.screen,
                            .displays = backend.displays(),
                            .lidClosed = backend.lidClosed,
                            .exit = exitNow}};
  server.routes.stream = [&capture](const std::shared_ptr<Conn>& conn) { openStream(capture, conn); };
  InputQueue inputQueue;
  auto events = backend.events(inputQueue.iq(),
                               {.command = commandKeyFrom(processEnvironment("VISTRELO_COMMAND_KEY").value_or(""))});
  Input input{.events = *events,
              .server = server,
              .cursor = {.showCursor = [&capture](bool on) { showCursor(capture, on); }},
              .curtain = [&server, &capture](bool on) { setCurtain(server, capture, on); },
              .lockSession = backend.lockSession};
  server.routes.input = inputRoute(inputQueue.iq(), input);
  capture.viewers.lockScreen = lockScreenRoute(inputQueue.iq(), input);
  guardOwnWindows(backend, server, pairing, capture);

  auto listening = listen(q, server, *identity);
  if (!listening) return listening.error();
  auto& listener = *listening;
  auto advertisement = advertiseOnNetwork(server);
  listener->start();
  printAddresses(server);

  asio::post(q, [&server, &capture] { startWatchdog(server, capture); });
  if (server.config.lidPolling) asio::post(q, [&server, &capture] { startLidPolling(server, capture); });
  auto watcher = backend.pointerWatcher();
  watchLocalMouse(*watcher, input);
  startRepush(server, capture);

  auto work = asio::make_work_guard(q);
  q.run();
  std::exit(0);
}

}  // namespace vistrelo
