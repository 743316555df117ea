#include "server/backend/gnome/mutter_session.h"

#include <sdbus-c++/sdbus-c++.h>

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <string_view>
#include <thread>

#include "base/gnome/bus_property.h"

namespace vistrelo {
namespace {

constexpr const char* remoteDesktopName = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* screenCastName = "org.gnome.Mutter.ScreenCast";
constexpr const char* remoteSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* castSessionInterface = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* streamInterface = "org.gnome.Mutter.ScreenCast.Stream";
constexpr std::uint32_t cursorAsMetadata = 2;
constexpr std::uint32_t shiftKeysym = 0xffe1;
// The names applications ask for plain text by: Wayland's, and X11's for XWayland clients.
const std::vector<std::string> textTypes{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};
// How long a paste may take to ask for the text. An application without the shortcut never asks,
// and each such character costs this long; a shorter wait gave a slow application's paste the
// next character's text on a busy machine.
constexpr auto pasteTimeout = std::chrono::seconds(2);
// The compositor keeps a copy of each new clipboard that holds text, so that it outlives its
// owner: the first request for it is the compositor's, the second the application's.
constexpr int takesPerPaste = 2;
// The application reads the text from the compositor in its own time, and a key sent at once
// could overtake it; nothing tells when it is in, so the next input waits this long.
// 50 milliseconds were too short on a busy machine.
constexpr auto pasteSettles = std::chrono::milliseconds(150);

using Properties = std::map<std::string, sdbus::Variant>;

Rect streamArea(const Properties& parameters) {
  Rect area;
  if (auto position = parameters.find("position"); position != parameters.end()) {
    auto xy = position->second.get<sdbus::Struct<std::int32_t, std::int32_t>>();
    area.x = std::get<0>(xy), area.y = std::get<1>(xy);
  }
  if (auto size = parameters.find("size"); size != parameters.end()) {
    auto wh = size->second.get<sdbus::Struct<std::int32_t, std::int32_t>>();
    area.width = std::get<0>(wh), area.height = std::get<1>(wh);
  }
  return area;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

MutterSession::MutterSession() = default;

Result<std::unique_ptr<MutterSession>> MutterSession::open(std::chrono::milliseconds timeout) {
  std::unique_ptr<MutterSession> session(new MutterSession());
  try {
    if (auto started = session->start(timeout); !started) return Unexpected(started.error());
  } catch (const sdbus::Error& error) {
    return failure("GNOME's remote desktop is not available (" + error.getMessage() + ")");
  }
  return session;
}

Result<void> MutterSession::start(std::chrono::milliseconds timeout) {
  bus_ = sdbus::createSessionBusConnection();
  // The compositor leaving the bus ends every session it held.
  busDaemon_ = sdbus::createProxy(*bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  busDaemon_->uponSignal("NameOwnerChanged")
      .onInterface("org.freedesktop.DBus")
      .call([this](const std::string& name, const std::string&, const std::string& owner) {
        if (name == remoteDesktopName && owner.empty()) close("the compositor left the session bus");
      });
  busDaemon_->finishRegistration();
  bus_->enterEventLoopAsync();

  auto manager = sdbus::createProxy(*bus_, remoteDesktopName, "/org/gnome/Mutter/RemoteDesktop");
  sdbus::ObjectPath remotePath;
  manager->callMethod("CreateSession").onInterface(remoteDesktopName).withTimeout(busCallTimeout).storeResultsTo(remotePath);
  remoteDesktop_ = sdbus::createProxy(*bus_, remoteDesktopName, remotePath);
  remoteDesktop_->uponSignal("Closed").onInterface(remoteSessionInterface).call([this] {
    close("the compositor closed the remote desktop session");
  });
  remoteDesktop_->uponSignal("SelectionTransfer")
      .onInterface(remoteSessionInterface)
      .call([this](const std::string&, std::uint32_t serial) { transfer(serial); });
  remoteDesktop_->finishRegistration();
  auto id = busProperty(*remoteDesktop_, remoteSessionInterface, "SessionId").get<std::string>();

  auto casts = sdbus::createProxy(*bus_, screenCastName, "/org/gnome/Mutter/ScreenCast");
  sdbus::ObjectPath castPath;
  casts->callMethod("CreateSession")
      .onInterface(screenCastName)
      .withTimeout(busCallTimeout)
      .withArguments(Properties{{"remote-desktop-session-id", sdbus::Variant(id)}})
      .storeResultsTo(castPath);
  screenCast_ = sdbus::createProxy(*bus_, screenCastName, castPath);
  sdbus::ObjectPath streamPath;
  screenCast_->callMethod("RecordMonitor")
      .onInterface(castSessionInterface)
      .withTimeout(busCallTimeout)
      .withArguments(std::string(), Properties{{"cursor-mode", sdbus::Variant(cursorAsMetadata)}})
      .storeResultsTo(streamPath);
  streamPath_ = streamPath;

  std::mutex mutex;
  std::condition_variable nodeAdded;
  std::optional<std::uint32_t> node;
  stream_ = sdbus::createProxy(*bus_, screenCastName, streamPath);
  stream_->uponSignal("PipeWireStreamAdded").onInterface(streamInterface).call([&](std::uint32_t added) {
    std::lock_guard lock(mutex);
    node = added;
    nodeAdded.notify_all();
  });
  stream_->finishRegistration();
  if (auto refused = call("Start")) {
    return failure("the compositor did not start the remote desktop session (" + *refused + ")");
  }
  {
    std::unique_lock lock(mutex);
    nodeAdded.wait_for(lock, timeout, [&] { return node.has_value(); });
  }
  // The handler above points into this frame; later streams of this session do not come.
  stream_->unregister();
  if (!node) return failure("the compositor started no screen cast stream");
  node_ = *node;
  area_ = streamArea(busProperty(*stream_, streamInterface, "Parameters").get<Properties>());
  // The compositor adds the session's keyboard and pointer with their first events, which reach
  // no client: applications bind the new devices only after that. A harmless tap and a pixel's
  // move there and back make them now, long before a phone sends anything.
  keysym(shiftKeysym, true);
  keysym(shiftKeysym, false);
  nudge();
  // Characters that are on no key of the layout are pasted through the session's own clipboard.
  clipboard_ = !call("EnableClipboard", Properties{});
  return {};
}

MutterSession::~MutterSession() {
  if (bus_) bus_->leaveEventLoop();
  if (remoteDesktop_ && !closed_) {
    try {
      remoteDesktop_->callMethod("Stop").onInterface(remoteSessionInterface).dontExpectReply();
    } catch (const sdbus::Error&) {
      // Gone already: the session ends with our connection all the same.
    }
  }
}

void MutterSession::close(const std::string& why) {
  std::lock_guard lock(watchers_);
  if (closed_.exchange(true)) return;
  closedWhy_ = why;
  for (auto& [number, handler] : handlers_) handler(why);
}

int MutterSession::watch(ClosedHandler handler) {
  std::lock_guard lock(watchers_);
  if (closed_) handler(closedWhy_);
  handlers_.emplace(nextWatcher_, std::move(handler));
  return nextWatcher_++;
}

void MutterSession::unwatch(int watcher) {
  std::lock_guard lock(watchers_);
  handlers_.erase(watcher);
}

std::optional<Point> MutterSession::seenPointer() const {
  std::lock_guard lock(pointerMutex_);
  return pointer_;
}

void MutterSession::sawPointer(Point at) {
  std::function<void()> handler;
  {
    std::lock_guard lock(pointerMutex_);
    pointer_ = at;
    if (origin_.movedLocally(at)) handler = onLocalUse_;
  }
  if (handler) handler();
}

void MutterSession::watchLocalUse(std::function<void()> handler) {
  std::lock_guard lock(pointerMutex_);
  onLocalUse_ = std::move(handler);
}

// Each call waits for its reply, a fraction of a millisecond: a session the compositor dropped
// shows at once, and nothing is left queued on the connection while its thread sleeps. The reply
// is read on the bus thread, which alone reads the connection: a reply read here would leave
// what came with it (a signal asking for the clipboard) in the library's queue, where its loop
// does not look until more bytes arrive.
template <typename... Arguments>
std::optional<std::string> MutterSession::call(const char* method, Arguments... arguments) {
  if (closed_) return "the session ended";
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answered = answer->get_future();
  try {
    remoteDesktop_->callMethodAsync(method)
        .onInterface(remoteSessionInterface)
        .withTimeout(busCallTimeout)
        .withArguments(arguments...)
        .uponReplyInvoke([answer](const sdbus::Error* error) {
          answer->set_value(error ? std::optional(error->getMessage()) : std::nullopt);
        });
  } catch (const sdbus::Error& error) {
    return error.getMessage();
  }
  // The library answers a call that timed out with an error; the margin is for a bus thread
  // that has stopped.
  if (answered.wait_for(busCallTimeout + std::chrono::seconds(1)) != std::future_status::ready) return "no answer";
  return answered.get();
}

template <typename... Arguments>
void MutterSession::notify(const char* method, Arguments... arguments) {
  if (auto refused = call(method, arguments...)) close("the remote desktop session refused input (" + *refused + ")");
}

void MutterSession::motion(double x, double y) {
  {
    std::lock_guard lock(pointerMutex_);
    origin_.sent({x, y});
  }
  notify("NotifyPointerMotionAbsolute", streamPath_, x, y);
}

// A motion by nothing brought no pointer into being in the headless session: a pixel there and
// back, which the stream may show, and which is ours.
void MutterSession::nudge() {
  {
    std::lock_guard lock(pointerMutex_);
    if (pointer_) origin_.sent(*pointer_);
  }
  notify("NotifyPointerMotionRelative", 1.0, 0.0);
  notify("NotifyPointerMotionRelative", -1.0, 0.0);
}
void MutterSession::button(int code, bool down) { notify("NotifyPointerButton", code, down); }
void MutterSession::axis(double dx, double dy, std::uint32_t flags) { notify("NotifyPointerAxis", dx, dy, flags); }
void MutterSession::axisDiscrete(std::uint32_t axis, int steps) { notify("NotifyPointerAxisDiscrete", axis, steps); }
void MutterSession::keysym(std::uint32_t keysym, bool down) { notify("NotifyKeyboardKeysym", keysym, down); }
void MutterSession::keycode(std::uint32_t code, bool down) { notify("NotifyKeyboardKeycode", code, down); }

bool MutterSession::offer(std::string text) {
  if (!clipboard_) return false;
  {
    std::lock_guard lock(offerMutex_);
    offered_ = std::move(text);
    takes_ = 0;
  }
  return !call("SetSelection", Properties{{"mime-types", sdbus::Variant(textTypes)}});
}

void MutterSession::awaitTaken() {
  std::unique_lock lock(offerMutex_);
  if (offerTaken_.wait_for(lock, pasteTimeout, [this] { return takes_ >= takesPerPaste; })) {
    lock.unlock();
    std::this_thread::sleep_for(pasteSettles);
  }
}

// An application asked for the clipboard: the compositor gives a pipe to write the text into,
// on the bus thread, since the application waits for it before it goes on.
void MutterSession::transfer(std::uint32_t serial) {
  std::string text;
  {
    std::lock_guard lock(offerMutex_);
    text = offered_;
  }
  bool written = false;
  try {
    sdbus::UnixFd pipe;
    remoteDesktop_->callMethod("SelectionWrite")
        .onInterface(remoteSessionInterface)
        .withTimeout(busCallTimeout)
        .withArguments(serial)
        .storeResultsTo(pipe);
    written = writeAll(pipe.get(), text);
  } catch (const sdbus::Error&) {
    // The application gave up first; it gets nothing.
  }
  try {
    remoteDesktop_->callMethod("SelectionWriteDone").onInterface(remoteSessionInterface).withArguments(serial, written).dontExpectReply();
  } catch (const sdbus::Error&) {
    // The session is ending.
  }
  std::lock_guard lock(offerMutex_);
  ++takes_;
  offerTaken_.notify_all();
}

}  // namespace vistrelo
