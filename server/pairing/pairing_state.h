#pragma once
// Everything the pairing side keeps between requests, in one record owned by main and touched
// only on q.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "server/pairing/lockout.h"

namespace vistrelo {

/// Seconds since 1970 from the system's wall clock.
[[nodiscard]] inline double wallNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// One phone's attempt to pair, proving the code digit by digit.
struct PairSession {
  std::string sid;  // 16 hex digits
  std::string t;    // the phone's token hash
  std::string name;
  std::string pin;  // six decimal digits
  double until = 0;
  std::string ip;   // source key of the connection that started it
  int i = 0;        // the digit being exchanged, 0 to 5
  std::string phoneC;    // the phone's commitment to digit i, while revealing
  std::string computerNonce;  // 16 bytes, drawn at every commit
};

/// Where pairing stands. The window is open in every state but closed; a session runs in the
/// last two, which take turns for each digit: commit, then reveal.
enum class PairState { closed, open, committing, revealing };

/// The pairing window, its session and the failure table.
struct Pairing {
  PairState state = PairState::closed;
  PairSession session;  // the attempt in progress, while committing or revealing
  std::uint64_t openGen = 0;  // lets a pending close tell that it is stale
  double openUntil = 0;
  double lastAutoOpen = 0;
  double noAutoUntil = 0;
  int windowFails = 0;
  std::optional<PairSession> pair;
  Fails fails;
  /// Called with true just before a pairing code goes out, and with false once its session
  /// ended, so that a picture showing the prompt never reaches a viewer.
  std::function<void(bool shown)> codeShown;
  /// Wall-clock seconds; a seam so logic tests can move time.
  std::function<double()> now = wallNow;

  [[nodiscard]] bool windowOpen() const { return state != PairState::closed; }
  [[nodiscard]] bool inSession() const { return state == PairState::committing || state == PairState::revealing; }
};

}  // namespace vistrelo
