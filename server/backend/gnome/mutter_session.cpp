#include "server/backend/gnome/mutter_session.h"

#include <sdbus-c++/sdbus-c++.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <string_view>
#include <thread>

#include "base/gnome/bus_property.h"
#include "server/backend/gnome/compositor.h"
#include "server/capture/closed_lid.h"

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
// A type that no application asks for, offered for a moment to make the compositor drop its
// copy of the pasted text (below).
constexpr const char* nothingType = "application/x-vistrelo-nothing";
// How long reading what the person copied may take in all before a paste, and how much of it
// is kept: an owner that does not answer in time, or offers more, has those types left out.
constexpr auto clipboardReadTimeout = std::chrono::seconds(2);
constexpr std::size_t clipboardKeptLimit = 64 << 20;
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

// Reads a pipe to its end; none when it takes past the deadline or holds more than
// clipboardKeptLimit bytes.
std::optional<std::string> readAll(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
    int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    auto got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > clipboardKeptLimit) return std::nullopt;
  }
}

// The types of a clipboard owner as the compositor's SelectionOwnerChanged gives them: mutter
// wraps the list in a structure, which a later version may mend.
std::vector<std::string> ownerTypes(const sdbus::Variant& types) {
  if (types.containsValueOfType<std::vector<std::string>>()) return types.get<std::vector<std::string>>();
  if (types.containsValueOfType<sdbus::Struct<std::vector<std::string>>>()) {
    return std::get<0>(types.get<sdbus::Struct<std::vector<std::string>>>());
  }
  return {};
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

MutterSession::MutterSession(Recording recording) : recording_(recording) {}

Result<std::unique_ptr<MutterSession>> MutterSession::open(Recording recording, std::chrono::milliseconds timeout) {
  std::unique_ptr<MutterSession> session(new MutterSession(recording));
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
      .call([this](const std::string& type, std::uint32_t serial) { transfer(type, serial); });
  remoteDesktop_->uponSignal("SelectionOwnerChanged")
      .onInterface(remoteSessionInterface)
      .call([this](const Properties& owner) { ownerChanged(owner); });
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
  // A new size or scale of the primary monitor ends a session that records it; a virtual
  // monitor gets its scale once it shows.
  displayConfig_ = sdbus::createProxy(*bus_, displayConfigName, displayConfigPath);
  displayConfig_->uponSignal("MonitorsChanged").onInterface(displayConfigName).call([this] { monitorsChanged(); });
  displayConfig_->finishRegistration();
  streamPath_ = record();

  std::mutex mutex;
  std::condition_variable nodeAdded;
  std::optional<std::uint32_t> node;
  stream_ = sdbus::createProxy(*bus_, screenCastName, streamPath_);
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
  if (recording_ == Recording::virtualMonitor) {
    // The stream's format, which the grab offers, gives the virtual monitor its size.
    std::lock_guard lock(displayMutex_);
    display_ = inPoints(1, {0, 0, virtualDisplayWidth, virtualDisplayHeight}, virtualDisplayScale);
  } else {
    auto layout = monitorLayout(*bus_);
    auto primary = layout ? primaryDisplay(*layout) : std::nullopt;
    std::lock_guard lock(displayMutex_);
    // Without the display configuration, the stream's own size at the scale of 1.
    display_ = primary ? *primary : inPoints(1, streamArea(busProperty(*stream_, streamInterface, "Parameters").get<Properties>()), 1);
  }
  // The compositor adds the session's keyboard and pointer with their first events, which reach
  // no client: applications bind the new devices only after that. A harmless tap and a pixel's
  // move there and back make them now, long before a phone sends anything.
  keysym(shiftKeysym, true);
  keysym(shiftKeysym, false);
  nudge();
  // Characters that are on no key of the layout are pasted through the session's own clipboard.
  // The compositor answers with the clipboard's owner of now, if any, before it says yes.
  clipboard_ = !call("EnableClipboard", Properties{});
  return {};
}

std::string MutterSession::record() {
  Properties cursor{{"cursor-mode", sdbus::Variant(cursorAsMetadata)}};
  sdbus::ObjectPath path;
  if (recording_ == Recording::virtualMonitor) {
    screenCast_->callMethod("RecordVirtual")
        .onInterface(castSessionInterface)
        .withTimeout(busCallTimeout)
        .withArguments(cursor)
        .storeResultsTo(path);
  } else {
    screenCast_->callMethod("RecordMonitor")
        .onInterface(castSessionInterface)
        .withTimeout(busCallTimeout)
        .withArguments(std::string(), cursor)
        .storeResultsTo(path);
  }
  return path;
}

void MutterSession::monitorsChanged() {
  auto layout = monitorLayout(*bus_);
  if (!layout) return;
  if (recording_ == Recording::virtualMonitor) return showHiDpi(*layout);
  std::optional<std::string> why;
  {
    std::lock_guard lock(displayMutex_);
    why = primaryChange(display_, primaryDisplay(*layout));
  }
  if (why) end(*why);
}

// Mutter gives a monitor without a physical size the scale of 1: the desktop would draw at
// half the size on the virtual display's HiDPI pixels. The change also redraws the whole monitor,
// which the stream needs: mutter sends nothing until something on it changes, and its first
// picture, drawn before the stream had buffers to take it, is lost.
void MutterSession::showHiDpi(const MonitorLayout& layout) {
  auto connector = virtualDisplayMonitor(layout);
  auto changed = connector ? rescaled(layout, *connector, virtualDisplayScale) : std::nullopt;
  if (changed) (void)applyLayout(*bus_, *changed);
}

Display MutterSession::display() const {
  std::lock_guard lock(displayMutex_);
  return display_;
}

void MutterSession::end(const std::string& why) {
  if (closed_) return;
  close(why);
  stop();
}

MutterSession::~MutterSession() {
  if (bus_) bus_->leaveEventLoop();
  if (!closed_) stop();
}

void MutterSession::stop() {
  if (!remoteDesktop_) return;
  try {
    remoteDesktop_->callMethod("Stop").onInterface(remoteSessionInterface).dontExpectReply();
  } catch (const sdbus::Error&) {
    // Gone already: the session ends with our connection all the same.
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
    // A position of ours comes a picture or more behind the move that made it, maybe after a
    // newer move of ours: only another hand's changes where the pointer is.
    bool local = origin_.movedLocally(at);
    if (local || !pointer_) pointer_ = at;
    if (local) handler = onLocalUse_;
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
    pointer_ = Point{x, y};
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

// What the person copied is read while it is still theirs: once the session owns the clipboard,
// their program has lost it.
bool MutterSession::offer(std::string text) {
  if (!clipboard_) return false;
  std::vector<std::string> unread;
  {
    std::lock_guard lock(offerMutex_);
    unread = persons_.unread();
  }
  if (!unread.empty()) {
    auto content = readClipboard(unread);
    std::lock_guard lock(offerMutex_);
    persons_.read(std::move(content));
  }
  {
    std::lock_guard lock(offerMutex_);
    offered_.clear();
    for (const auto& type : textTypes) offered_.emplace_back(type, text);
    takes_ = 0;
  }
  return !call("SetSelection", Properties{{"mime-types", sdbus::Variant(textTypes)}});
}

void MutterSession::giveBack() {
  if (!clipboard_) return;
  ClipboardContent kept;
  {
    std::lock_guard lock(offerMutex_);
    kept = persons_.kept();
    offered_ = kept;
  }
  // A refusal leaves the pasted text offered only when the session has ended, and with it our
  // offer.
  if (!kept.empty()) {
    (void)call("SetSelection", Properties{{"mime-types", sdbus::Variant(typesOf(kept))}});
    return;
  }
  // The compositor keeps a copy of any text on the clipboard and offers it once the owner lets
  // go: an offer without text makes it drop its copy of the pasted text, and letting go then
  // leaves the clipboard empty.
  (void)call("SetSelection", Properties{{"mime-types", sdbus::Variant(std::vector<std::string>{nothingType})}});
  (void)call("SetSelection", Properties{});
}

ClipboardContent MutterSession::readClipboard(const std::vector<std::string>& types) {
  ClipboardContent content;
  auto deadline = std::chrono::steady_clock::now() + clipboardReadTimeout;
  for (const auto& type : types) {
    if (auto bytes = readType(type, deadline)) content.emplace_back(type, std::move(*bytes));
  }
  return content;
}

// The compositor answers with a pipe that the owner's bytes come through; the reply is read on
// the bus thread, as call's are.
std::optional<std::string> MutterSession::readType(const std::string& type, std::chrono::steady_clock::time_point deadline) {
  if (closed_) return std::nullopt;
  auto answer = std::make_shared<std::promise<std::optional<sdbus::UnixFd>>>();
  auto answered = answer->get_future();
  try {
    remoteDesktop_->callMethodAsync("SelectionRead")
        .onInterface(remoteSessionInterface)
        .withTimeout(busCallTimeout)
        .withArguments(type)
        .uponReplyInvoke([answer](const sdbus::Error* error, sdbus::UnixFd pipe) {
          answer->set_value(error ? std::nullopt : std::optional(std::move(pipe)));
        });
  } catch (const sdbus::Error&) {
    return std::nullopt;
  }
  if (answered.wait_until(deadline) != std::future_status::ready) return std::nullopt;
  auto pipe = answered.get();
  if (!pipe) return std::nullopt;
  return readAll(pipe->get(), deadline);
}

void MutterSession::awaitTaken() {
  std::unique_lock lock(offerMutex_);
  if (offerTaken_.wait_for(lock, pasteTimeout, [this] { return takes_ >= takesPerPaste; })) {
    lock.unlock();
    std::this_thread::sleep_for(pasteSettles);
  }
}

// An application asked for the clipboard: the compositor gives a pipe to write the type's bytes
// into, on the bus thread, since the application waits for it before it goes on.
void MutterSession::transfer(const std::string& type, std::uint32_t serial) {
  std::string bytes;
  bool offered = false;
  {
    std::lock_guard lock(offerMutex_);
    if (auto found = bytesOf(offered_, type)) bytes = *found, offered = true;
  }
  bool piped = false, written = false;
  try {
    sdbus::UnixFd pipe;
    remoteDesktop_->callMethod("SelectionWrite")
        .onInterface(remoteSessionInterface)
        .withTimeout(busCallTimeout)
        .withArguments(serial)
        .storeResultsTo(pipe);
    piped = true;
    written = offered && writeAll(pipe.get(), bytes);
  } catch (const sdbus::Error&) {
    // The application gave up first, or the request was for an offer made before: nothing to give.
  }
  try {
    remoteDesktop_->callMethod("SelectionWriteDone").onInterface(remoteSessionInterface).withArguments(serial, written).dontExpectReply();
  } catch (const sdbus::Error&) {
    // The session is ending.
  }
  if (!piped) return;
  std::lock_guard lock(offerMutex_);
  ++takes_;
  offerTaken_.notify_all();
}

// No types is a clipboard that nobody owns.
void MutterSession::ownerChanged(const Properties& owner) {
  auto ours = owner.find("session-is-owner");
  auto types = owner.find("mime-types");
  bool isOurs = ours != owner.end() && ours->second.containsValueOfType<bool>() && ours->second.get<bool>();
  std::lock_guard lock(offerMutex_);
  persons_.ownerChanged(isOurs, types == owner.end() ? std::vector<std::string>{} : ownerTypes(types->second));
}

}  // namespace vistrelo
