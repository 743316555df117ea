#include "server/backend/gnome/wayland_keymap.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vistrelo {
namespace {

// Version 4 of the seat has every event we need; later ones add nothing a keymap reader uses.
constexpr std::uint32_t seatVersion = 4;

void ignoreGlobalRemove(void*, wl_registry*, std::uint32_t) {}
void ignoreName(void*, wl_seat*, const char*) {}
void ignoreEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void ignoreLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void ignoreKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void ignoreModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void ignoreRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

// The text of a keymap the compositor shares as a file: up to its terminating zero.
std::optional<std::string> mapped(int fd, std::uint32_t size) {
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (bytes == MAP_FAILED) return std::nullopt;
  auto* text = static_cast<const char*>(bytes);
  std::string copy(text, strnlen(text, size));
  munmap(bytes, size);
  return copy;
}

}  // namespace

Result<std::unique_ptr<WaylandKeymap>> WaylandKeymap::connect(std::chrono::milliseconds timeout) {
  std::unique_ptr<WaylandKeymap> reader(new WaylandKeymap);
  reader->display_ = wl_display_connect(nullptr);
  if (!reader->display_) return failure("The keyboard map could not be read", "no Wayland compositor answers at WAYLAND_DISPLAY");
  static const wl_registry_listener registryListener{global, ignoreGlobalRemove};
  reader->registry_ = wl_display_get_registry(reader->display_);
  wl_registry_add_listener(reader->registry_, &registryListener, reader.get());
  // The globals, then the seat's capabilities, then the keyboard's keymap: one round each.
  for (int round = 0; round < 3; ++round) {
    if (!reader->answered(timeout)) return failure("The keyboard map could not be read", "the compositor did not answer");
  }
  return reader;
}

// libwayland's own round trip waits for ever; this one gives up at the deadline.
bool WaylandKeymap::answered(std::chrono::milliseconds timeout) {
  static const wl_callback_listener done{[](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  bool answer = false;
  auto* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &done, &answer);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (auto now = std::chrono::steady_clock::now(); !answer && now < deadline && !wl_display_get_error(display_);
       now = std::chrono::steady_clock::now()) {
    read(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
  wl_callback_destroy(callback);
  return answer;
}

WaylandKeymap::~WaylandKeymap() {
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (seat_) wl_seat_destroy(seat_);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) wl_display_disconnect(display_);
}

const Keymap* WaylandKeymap::current() {
  read(std::chrono::milliseconds(0));
  return keymap_ ? &*keymap_ : nullptr;
}

// libwayland's way of reading with a deadline: announce the read, then read what came by then.
void WaylandKeymap::read(std::chrono::milliseconds timeout) {
  if (wl_display_get_error(display_)) return;
  while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
  pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(timeout.count())) > 0) {
    wl_display_read_events(display_);
  } else {
    wl_display_cancel_read(display_);
  }
  wl_display_dispatch_pending(display_);
}

void WaylandKeymap::global(void* self, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* reader = static_cast<WaylandKeymap*>(self);
  if (reader->seat_ || std::strcmp(interface, wl_seat_interface.name) != 0) return;
  static const wl_seat_listener seatListener{capabilities, ignoreName};
  auto bound = std::min(version, seatVersion);
  reader->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, bound));
  wl_seat_add_listener(reader->seat_, &seatListener, reader);
}

// A compositor's seat may have no keyboard until a device comes, the remote-desktop session's
// own among them.
void WaylandKeymap::capabilities(void* self, wl_seat* seat, std::uint32_t capabilities) {
  auto* reader = static_cast<WaylandKeymap*>(self);
  if (reader->keyboard_ || !(capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) return;
  static const wl_keyboard_listener keyboardListener{keymap, ignoreEnter, ignoreLeave, ignoreKey, ignoreModifiers, ignoreRepeat};
  reader->keyboard_ = wl_seat_get_keyboard(seat);
  wl_keyboard_add_listener(reader->keyboard_, &keyboardListener, reader);
}

void WaylandKeymap::keymap(void* self, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
  auto* reader = static_cast<WaylandKeymap*>(self);
  auto text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? mapped(fd, size) : std::nullopt;
  close(fd);
  if (!text) return;
  // A keymap that does not compile leaves the last one in place, which is likelier right than none.
  if (auto compiled = Keymap::compile(*text)) reader->keymap_ = std::move(compiled).value();
}

}  // namespace vistrelo
