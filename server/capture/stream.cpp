#include "server/capture/stream.h"

#include <algorithm>

namespace vistrelo {
namespace {

constexpr auto repushEvery = std::chrono::milliseconds(500);

const Chunk& partEnd() {
  static const Chunk end = std::make_shared<const std::string>("\r\n");
  return end;
}

Client* findClient(Server& server, const Connection* connection) {
  auto it = std::find_if(server.clients.begin(), server.clients.end(),
                         [connection](const Client& client) { return client.c.get() == connection; });
  return it == server.clients.end() ? nullptr : &*it;
}

// Completions hold their connection weakly: a pending receive must not keep it alive by itself.
void end(Server& server, const std::weak_ptr<Connection>& weak) {
  auto connection = weak.lock();
  if (!connection) return;
  drop(server, connection.get());
  connection->cancel();
}

// A viewer whose previous part is still on its way skips this one: nothing queues up for it.
void push(Server& server, Client& client, const Part& part) {
  if (client.busy) return;
  client.busy = true;
  client.c->send({part.head, part.jpeg, partEnd()}, [&server, weak = std::weak_ptr(client.c)](std::error_code error) {
    if (auto* sent = findClient(server, weak.lock().get())) sent->busy = false;
    if (error) end(server, weak);
  });
}

void pushAll(Server& server, const Part& part) {
  for (auto& client : server.clients) push(server, client, part);
}

void repush(Server& server, Capture& capture) {
  server.after(repushEvery, [&server, &capture] {
    if (capture.latest) pushAll(server, *capture.latest);
    repush(server, capture);
  });
}

}  // namespace

Part framePart(Chunk jpeg) {
  auto head = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg->size()) + "\r\n\r\n";
  return {std::make_shared<const std::string>(std::move(head)), std::move(jpeg)};
}

void openStream(Server& server, Capture& capture, const std::shared_ptr<Conn>& conn) {
  conn->streaming = true;
  auto connection = conn->c;
  static const Chunk head = std::make_shared<const std::string>(streamHead);
  std::weak_ptr weak = connection;
  connection->send({head}, [&server, weak](std::error_code error) {
    if (error) end(server, weak);
  });
  server.clients.push_back(Client{.c = connection});
  if (capture.latest) push(server, server.clients.back(), *capture.latest);
  connection->receive(1, 1, [&server, weak](std::string_view, bool finished, std::error_code error) {
    if (finished || error) end(server, weak);
  });
}

void publishFrame(Server& server, Capture& capture, Chunk jpeg) {
  capture.latest = framePart(std::move(jpeg));
  pushAll(server, *capture.latest);
}

void startRepush(Server& server, Capture& capture) { repush(server, capture); }

}  // namespace vistrelo
