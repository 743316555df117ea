#include "server/pairing/pairing_window.h"

#include <algorithm>
#include <chrono>

#include "base/status.h"
#include "base/status_line.h"
#include "server/pairing/lock_file.h"

namespace vistrelo {
namespace {

void dropSession(Pairing& pairing) {
  pairing.session = {};
  say(lines::pairEnd());
  if (pairing.codeShown) pairing.codeShown(false);
}

}  // namespace

void setPairOpen(Server& server, Pairing& pairing, bool open) {
  std::uint64_t gen = ++pairing.openGen;
  if (open) {
    if (!pairing.windowOpen()) pairing.state = PairState::open;
    pairing.windowFails = 0;
    pairing.openUntil = pairing.now() + windowSeconds;
    say(lines::pairOpen());
    // A later open or close bumps the generation, which makes this close stale instead of
    // needing to cancel it.
    server.after(std::chrono::seconds(static_cast<int>(windowSeconds)), [&server, &pairing, gen] {
      if (pairing.openGen == gen) setPairOpen(server, pairing, false);
    });
    return;
  }
  if (!pairing.windowOpen()) return;
  bool session = pairing.inSession();
  pairing.state = PairState::closed;
  say(lines::pairClosed());
  if (session) dropSession(pairing);
}

void endPair(Pairing& pairing) {
  pairing.state = PairState::open;
  dropSession(pairing);
}

void failPair(Server& server, Pairing& pairing, const std::string& source) {
  double now = pairing.now();
  if (recordFailure(pairing.fails, source, now)) saveLock(server.config.folder, pairing.fails, now);
  pairing.windowFails += 1;
  endPair(pairing);
  if (pairing.windowFails >= failsToClose) {
    setPairOpen(server, pairing, false);
    pairing.noAutoUntil = now + autoOpenBan;
  }
}

double autoOpenWait(double now, double lastAutoOpen, double noAutoUntil) {
  return std::max({0.0, lastAutoOpen + autoOpenGap - now, noAutoUntil - now});
}

void handleOpenSignal(Server& server, Pairing& pairing) { setPairOpen(server, pairing, true); }

void handleCancelSignal(Server& server, Pairing& pairing) {
  if (pairing.inSession()) endPair(pairing);
  setPairOpen(server, pairing, false);
}

}  // namespace vistrelo
