#include "app/system/quit_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace vistrelo {
namespace {

int wakeWriter = -1;

// Only async-signal-safe calls here: one byte down the socket.
void wake(int) {
  const char byte = 1;
  (void)::write(wakeWriter, &byte, 1);
}

}  // namespace

void quitOnSignals(QObject* owner, std::function<void()> quit) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  wakeWriter = ends[0];
  auto* notifier = new QSocketNotifier(ends[1], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [reader = ends[1], quit = std::move(quit)] {
    char byte;
    (void)::read(reader, &byte, 1);
    quit();
  });
  struct sigaction action {};
  action.sa_handler = wake;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}

}  // namespace vistrelo
