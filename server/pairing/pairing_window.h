#pragma once
// The pairing window: the at most 120 seconds in which a phone may start pairing, how it opens
// and closes, and the one way a pairing session ends.

#include <string>

#include "server/network/server.h"
#include "server/pairing/pairing_state.h"

namespace vistrelo {

inline constexpr double windowSeconds = 120;
inline constexpr double autoOpenGap = 30;
inline constexpr int failsToClose = 6;
inline constexpr double autoOpenBan = 600;

/// Opens (or reopens, restarting its 120 s) or closes the window, announcing it.
void setPairOpen(Server& server, Pairing& pairing, bool open);

/// Ends the session in progress, announcing it; the window stays open.
void endPair(Pairing& pairing);

/// A commit or reveal step failed: records it for the source, ends the session, and closes the
/// window with a ban on automatic opening after too many failed sessions.
void failPair(Server& server, Pairing& pairing, const std::string& source);

/// Seconds before a phone may open the window by itself; 0 when it may now.
[[nodiscard]] double autoOpenWait(double now, double lastAutoOpen, double noAutoUntil);

/// SIGUSR1: the computer's user asks to pair a phone.
void handleOpenSignal(Server& server, Pairing& pairing);

/// SIGUSR2: the computer's user cancels pairing.
void handleCancelSignal(Server& server, Pairing& pairing);

}  // namespace vistrelo
