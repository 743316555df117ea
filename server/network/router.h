#pragma once
// Where every complete request goes, in a fixed order of checks.

#include <memory>

#include "server/network/http_parser.h"
#include "server/network/reply.h"
#include "server/network/server.h"

namespace vistrelo {

/// The answer to a complete request; notes on the connection whether it carried a trusted token.
[[nodiscard]] Reply route(Server& server, Conn& conn, const Req& req);

}  // namespace vistrelo
