#include "server/network/router.h"

#include "server/network/connection.h"

namespace vistrelo {
namespace {

nlohmann::json greeting(const Server& server, bool authed) {
  nlohmann::json hello{{"name", server.computerName.empty() ? "Mac" : server.computerName}, {"ok", authed}};
  if (authed) {
    auto addresses = nlohmann::json::array();
    for (const auto& address : server.lanAddresses()) {
      addresses.push_back(address + ":" + std::to_string(server.config.port));
    }
    hello["a"] = std::move(addresses);
  }
  return hello;
}

}  // namespace

void route(Server& server, const std::shared_ptr<Conn>& conn, const Req& req) {
  if (!requestAllowed(req)) {
    conn->keep = false;
    respond(server, conn, 403);
    return;
  }
  if (server.routes.pair && server.routes.pair(conn, req)) return;

  conn->authed = authOK(req.header("authorization"), server.trusted);
  if (req.method == "GET" && req.path == "/hello") {
    if (conn->authed) {
      json(server, conn, 200, greeting(server, true));
      return;
    }
    if (server.anonymousGreeting.empty()) server.anonymousGreeting = serialized(greeting(server, false));
    respond(server, conn, 200, "application/json", server.anonymousGreeting);
    return;
  }
  bool stream = req.method == "GET" && req.path == "/stream" && server.routes.stream;
  bool input = req.method == "POST" && req.path == "/input" && server.routes.input;
  if (!stream && !input) {
    respond(server, conn, 404);
    return;
  }
  if (!conn->authed) {
    json(server, conn, 401, {{"error", "auth"}});
    return;
  }
  if (stream) {
    server.routes.stream(conn);
    return;
  }
  server.routes.input(req.body);
  respond(server, conn, 204);
}

}  // namespace vistrelo
