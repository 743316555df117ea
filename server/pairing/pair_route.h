#pragma once
// The four pairing endpoints: a phone proves, digit by digit, that its user read the code shown
// on the computer, without either side revealing a digit before the other has committed to it.

#include <memory>

#include "server/network/connection.h"
#include "server/network/http_parser.h"
#include "server/network/server.h"
#include "server/pairing/pairing_state.h"

namespace vistrelo {

inline constexpr double sessionSeconds = 120;
inline constexpr double minWindowLeft = 5;  // a session needs at least this much window

/// Answers a POST under /pair/ and returns true; returns false for anything else.
[[nodiscard]] bool pairRoute(Server& server, Pairing& pairing, const std::shared_ptr<Conn>& conn,
                             const Req& req);

}  // namespace vistrelo
