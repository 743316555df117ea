#pragma once
// Where every complete request goes, in a fixed order of checks.

#include <memory>

#include "server/network/http_parser.h"
#include "server/network/server.h"

namespace vistrelo {

void route(Server& server, const std::shared_ptr<Conn>& conn, const Req& req);

}  // namespace vistrelo
