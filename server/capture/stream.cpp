#include "server/capture/stream.h"

#include <algorithm>

#include "base/status.h"
#include "base/status_line.h"
#include "server/capture/capturer.h"

namespace vistrelo {
namespace {

constexpr auto repushEvery = std::chrono::milliseconds(500);
constexpr auto refilterDelay = std::chrono::milliseconds(500);

const Chunk& partEnd() {
  static const Chunk end = std::make_shared<const std::string>("\r\n");
  return end;
}

Client* findClient(Viewers& viewers, const Transport* connection) {
  auto it = std::find_if(viewers.clients.begin(), viewers.clients.end(),
                         [connection](const Client& client) { return client.c.get() == connection; });
  return it == viewers.clients.end() ? nullptr : &*it;
}

// Nobody left watching: capture stops grabbing, and the picture it kept would be stale by the
// time the next viewer comes, who gets a fresh one instead as soon as capture resumes. So would
// one that capture took before it heard, still on its way here.
void lastViewerLeft(Capture& capture) {
  capture.latest.reset();
  capture.deserted = true;
  watch(capture);
  auto& viewers = capture.viewers;
  if (!viewers.curtainOn) return;
  if (viewers.lockScreen) viewers.lockScreen();
  viewers.curtainOn = false;
  say(lines::curtain(false));
}

// Removes the viewer; locks the screen when the last one leaves under the curtain.
void drop(Capture& capture, const Transport* connection) {
  auto& clients = capture.viewers.clients;
  auto before = clients.size();
  std::erase_if(clients, [connection](const Client& client) { return client.c.get() == connection; });
  if (before != 0 && clients.empty()) lastViewerLeft(capture);
}

// Completions hold their connection weakly: a pending receive must not keep it alive by itself.
void end(Capture& capture, const std::weak_ptr<Transport>& weak) {
  auto connection = weak.lock();
  if (!connection) return;
  drop(capture, connection.get());
  connection->cancel();
}

// A viewer whose previous part is still on its way skips this one: nothing queues up for it.
void push(Capture& capture, Client& client, const Part& part) {
  if (client.busy) return;
  client.busy = true;
  client.c->send({part.head, part.jpeg, partEnd()}, [&capture, weak = std::weak_ptr(client.c)](std::error_code error) {
    if (auto* sent = findClient(capture.viewers, weak.lock().get())) sent->busy = false;
    if (error) end(capture, weak);
  });
}

void pushAll(Capture& capture, const Part& part) {
  for (auto& client : capture.viewers.clients) push(capture, client, part);
}

void repush(Server& server, Capture& capture) {
  server.after(repushEvery, [&server, &capture] {
    if (capture.latest) pushAll(capture, *capture.latest);
    repush(server, capture);
  });
}

}  // namespace

Part framePart(Chunk jpeg) {
  auto head = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg->size()) + "\r\n\r\n";
  return {std::make_shared<const std::string>(std::move(head)), std::move(jpeg)};
}

void openStream(Capture& capture, const std::shared_ptr<Conn>& conn) {
  conn->streaming = true;
  auto connection = conn->c;
  auto& clients = capture.viewers.clients;
  static const Chunk head = std::make_shared<const std::string>(streamHead);
  std::weak_ptr weak = connection;
  connection->send({head}, [&capture, weak](std::error_code error) {
    if (error) end(capture, weak);
  });
  clients.push_back(Client{.c = connection});
  if (clients.size() == 1) {
    capture.deserted = false;
    watch(capture);
  }
  if (capture.latest) push(capture, clients.back(), *capture.latest);
  // The viewer sends nothing: this read only notices the end, however the connection ends.
  connection->receive(1, 1, [&capture, weak](std::string_view, bool finished, std::error_code error) {
    if (finished || error) end(capture, weak);
  });
}

void publishFrame(Capture& capture, Chunk jpeg) {
  if (capture.held || capture.deserted) return;
  capture.latest = framePart(std::move(jpeg));
  pushAll(capture, *capture.latest);
}

void holdPictures(Server& server, Capture& capture, bool on) {
  std::uint64_t gen = ++capture.holdGen;
  if (on) {
    capture.held = true;
    watch(capture);
    return;
  }
  // A hold taken again in the meantime bumps the generation, which keeps this release from
  // ending it.
  server.after(holdSettle, [&capture, gen] {
    if (capture.holdGen != gen) return;
    capture.held = false;
    watch(capture);
  });
}

void startRepush(Server& server, Capture& capture) { repush(server, capture); }

void setCurtain(Server& server, Capture& capture, bool on) {
  capture.viewers.curtainOn = on;
  say(lines::curtain(on));
  server.after(refilterDelay, [&capture] { refilter(capture); });
}

}  // namespace vistrelo
