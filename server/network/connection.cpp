#include "server/network/connection.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "base/hex.h"
#include "server/network/router.h"

namespace vistrelo {
namespace {

std::string_view reason(int code) {
  switch (code) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Error";
  }
}

// Connections that may be closed to make room: not streaming, and not a client that is being
// served or has proven its token.
bool evictable(const Conn& conn) {
  return !conn.streaming && !(conn.completed && (conn.inFlight || conn.authed()));
}

void remove(Server& server, const Conn* conn) {
  server.conns.remove_if([conn](const std::shared_ptr<Conn>& other) { return other.get() == conn; });
}

// Makes room for one more connection; false when the table is full of connections worth keeping.
bool admit(Server& server, const std::string& ip) {
  auto sameSource = std::count_if(server.conns.begin(), server.conns.end(),
                                  [&](const std::shared_ptr<Conn>& conn) { return conn->ip == ip; });
  if (static_cast<std::size_t>(sameSource) >= maxConnsPerAddress) return false;
  if (server.conns.size() < maxConns) return true;
  auto oldest = server.conns.end();
  for (auto it = server.conns.begin(); it != server.conns.end(); ++it) {
    if (evictable(**it) && (oldest == server.conns.end() || (*it)->started < (*oldest)->started)) oldest = it;
  }
  if (oldest == server.conns.end()) return false;
  auto victim = *oldest;
  server.conns.erase(oldest);
  victim->c->cancel();
  return true;
}

Clock::duration idleDeadline(const Conn& conn) {
  if (!conn.completed) return std::chrono::seconds(3);
  return conn.authed() ? std::chrono::seconds(30) : std::chrono::seconds(5);
}

// One timer per connection, restarted for each slot, so a busy keep-alive connection leaves
// no trail of pending timers behind it; the timer holds the connection only weakly.
void armDeadline(Server& server, const std::shared_ptr<Conn>& conn) {
  if (conn->armed) return;
  conn->armed = true;
  if (!conn->deadline) conn->deadline = server.newTimer ? server.newTimer() : timerOn(server.after);
  conn->deadline->start(idleDeadline(*conn), [weak = std::weak_ptr<Conn>(conn), slot = conn->gen] {
    auto alive = weak.lock();
    if (alive && alive->gen == slot && !alive->streaming) alive->c->cancel();
  });
}

void receive(Server& server, const std::shared_ptr<Conn>& conn) {
  conn->c->receive(1, maxReq, [&server, conn](std::string_view data, bool finished, std::error_code error) {
    if (!data.empty()) {
      conn->buf.append(data);
    } else if (finished) {
      conn->c->cancel();
      return;
    }
    if (error) {
      conn->c->cancel();
      return;
    }
    next(server, conn);
  });
}

// Whether the connection stays open after the answer: for HTTP/1.1 unless the client says
// close, for HTTP/1.0 only when it asks for keep-alive, as an HTTP/1.0 client otherwise waits
// for the end of the connection to know the answer is complete.
bool persists(const Req& req) {
  std::string option{req.header("connection").value_or("")};
  std::transform(option.begin(), option.end(), option.begin(), [](unsigned char c) { return std::tolower(c); });
  return req.version == Req::Version::http11 ? option != "close" : option == "keep-alive";
}

// The one place a handler's reply goes: onto the wire, or the connection to the stream.
void answer(Server& server, const std::shared_ptr<Conn>& conn, Reply reply) {
  if (reply.stream) {
    conn->streaming = true;
    server.routes.stream(conn);
    return;
  }
  if (reply.close) conn->keep = false;
  respond(server, conn, reply.code, reply.contentType, std::move(reply.body));
}

}  // namespace

void serve(Server& server, std::shared_ptr<Transport> connection) {
  auto shownIP = connection->remoteHost().value_or("");
  shownIP = shownIP.substr(0, shownIP.find('%'));
  auto ip = ipKey(shownIP);
  if (!admit(server, ip)) {
    connection->cancel();
    return;
  }
  auto conn = std::make_shared<Conn>(Conn{.c = connection, .ip = ip, .shownIP = shownIP, .started = Clock::now()});
  server.conns.push_back(conn);
  // A pointer for identity only: the Conn may be gone by the time the state is reported. A
  // stream learns of the end itself, through its own pending read.
  connection->setStateHandler([&server, raw = conn.get()](Transport::State) { remove(server, raw); });
  connection->start();
  next(server, conn);
}

void closeUntrusted(Server& server) {
  for (const auto& conn : server.conns) {
    if (conn->authed() && !server.trusted.contains(conn->device)) conn->c->cancel();
  }
}

void next(Server& server, const std::shared_ptr<Conn>& conn) {
  auto parse = parseHTTP(conn->buf);
  switch (parse.kind) {
    case Parse::Kind::bad:
      conn->keep = false;
      respond(server, conn, 400);
      return;
    case Parse::Kind::unsupported:
      conn->keep = false;  // the body's bytes cannot be skipped without decoding it
      respond(server, conn, 501);
      return;
    case Parse::Kind::ok:
      conn->completed = true;
      conn->inFlight = true;
      conn->device.clear();
      conn->gen += 1;
      conn->armed = false;
      conn->buf.erase(0, parse.req.used);
      conn->keep = persists(parse.req);
      answer(server, conn, route(server, *conn, parse.req));
      return;
    case Parse::Kind::need:
      conn->inFlight = false;
      armDeadline(server, conn);
      receive(server, conn);
      return;
  }
}

std::string responseHead(int code, std::string_view contentType, std::size_t contentLength, bool keep,
                         std::size_t room) {
  std::string head;
  head.reserve(128 + contentType.size() + room);
  head.append("HTTP/1.1 ").append(std::to_string(code)).append(" ").append(reason(code));
  head.append("\r\nContent-Type: ").append(contentType);
  head.append("\r\nContent-Length: ").append(std::to_string(contentLength));
  head.append("\r\nCache-Control: no-store\r\nConnection: ").append(keep ? "keep-alive" : "close");
  if (code == 401) head.append("\r\nWWW-Authenticate: Bearer");  // the scheme the token goes in
  head.append("\r\n\r\n");
  return head;
}

void respond(Server& server, const std::shared_ptr<Conn>& conn, int code, std::string_view contentType,
             std::string body) {
  auto message = responseHead(code, contentType, body.size(), conn->keep, body.size());
  message += body;
  conn->c->send({std::make_shared<const std::string>(std::move(message))}, [&server, conn](std::error_code error) {
    if (conn->keep && !error) {
      next(server, conn);
    } else {
      conn->c->cancel();
    }
  });
}

std::string ipKey(std::string_view address) {
  std::array<unsigned char, 16> bytes{};
  std::string text{address};
  if (text.find(':') == std::string::npos || inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return text;
  return hex(std::span<const unsigned char>(bytes.data(), 8));
}

}  // namespace vistrelo
