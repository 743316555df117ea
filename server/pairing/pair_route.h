#pragma once
// The four pairing endpoints: a phone proves, digit by digit, that its user read the code shown
// on the computer, without either side revealing a digit before the other has committed to it.

#include <optional>

#include "server/network/connection.h"
#include "server/network/http_parser.h"
#include "server/network/reply.h"
#include "server/network/server.h"
#include "server/pairing/pairing_state.h"

namespace vistrelo {

inline constexpr double sessionSeconds = 120;
inline constexpr double minWindowLeft = 5;  // a session needs at least this much window

/// The answer to a POST to one of the four pairing endpoints; none for anything else.
[[nodiscard]] std::optional<Reply> pairRoute(Server& server, Pairing& pairing, const Conn& conn, const Req& req);

}  // namespace vistrelo
