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

void end(Server& server, const std::shared_ptr<Connection>& connection) {
  drop(server, connection.get());
  connection->cancel();
}

// A viewer whose previous part is still on its way skips this one: nothing queues up for it.
void push(Server& server, Client& client, const Part& part) {
  if (client.busy) return;
  client.busy = true;
  client.c->send({part.head, part.jpeg, partEnd()}, [&server, connection = client.c](std::error_code error) {
    if (auto* sent = findClient(server, connection.get())) sent->busy = false;
    if (error) end(server, connection);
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
  connection->send({head}, [&server, connection](std::error_code error) {
    if (error) end(server, connection);
  });
  server.clients.push_back(Client{.c = connection});
  if (capture.latest) push(server, server.clients.back(), *capture.latest);
  connection->receive(1, 1, [&server, connection](std::string_view, bool finished, std::error_code error) {
    if (finished || error) end(server, connection);
  });
}

void publishFrame(Server& server, Capture& capture, Chunk jpeg) {
  capture.latest = framePart(std::move(jpeg));
  pushAll(server, *capture.latest);
}

void startRepush(Server& server, Capture& capture) { repush(server, capture); }

}  // namespace vistrelo
