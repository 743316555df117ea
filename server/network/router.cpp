#include "server/network/router.h"

#include "base/json_text.h"
#include "server/network/connection.h"

namespace vistrelo {
namespace {

nlohmann::json greeting(const Server& server, bool authed) {
  nlohmann::json hello{{"name", server.computerName.empty() ? "Computer" : server.computerName}, {"ok", authed}};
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

Reply route(Server& server, Conn& conn, const Req& req) {
  if (!requestAllowed(req)) return {.code = 403, .close = true};
  if (server.routes.pair) {
    if (auto answer = server.routes.pair(conn, req)) return *answer;
  }

  conn.device = trustedDevice(req.header("authorization"), server.trusted).value_or("");
  if (req.method == "GET" && req.path == "/hello") {
    if (conn.authed()) return jsonReply(200, greeting(server, true));
    if (server.anonymousGreeting.empty()) server.anonymousGreeting = serialized(greeting(server, false));
    return {.code = 200, .contentType = "application/json", .body = server.anonymousGreeting};
  }
  bool stream = req.method == "GET" && req.path == "/stream" && server.routes.stream;
  bool input = req.method == "POST" && req.path == "/input" && server.routes.input;
  if (!stream && !input) return {.code = 404};
  if (!conn.authed()) return errorReply(401, "auth");
  if (stream) return {.stream = true};
  if (server.routes.refuseInput) {
    if (auto word = server.routes.refuseInput(req.body)) return errorReply(501, word->c_str());
  }
  // Carrying out what is queued takes a second or two at most.
  if (!server.routes.input(req.body)) return jsonReply(429, {{"retry", 1}});
  return {.code = 204};
}

}  // namespace vistrelo
