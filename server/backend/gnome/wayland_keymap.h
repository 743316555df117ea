#pragma once
// The compositor's keyboard map as a Wayland client gets it: a connection to WAYLAND_DISPLAY
// that binds the seat's keyboard, whose first event is the keymap, and which gets each new one
// when the layout changes. The client shows no surface, so no key reaches it.

#include <chrono>
#include <memory>
#include <optional>

#include "base/result.h"
#include "server/backend/gnome/keymap_source.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;

namespace vistrelo {

class WaylandKeymap final : public KeymapSource {
 public:
  /// Connects to the session's compositor and waits for its keymap, up to timeout for each of
  /// its three answers (a seat without a keyboard yet sends none until it has one); why not
  /// when no compositor answers.
  [[nodiscard]] static Result<std::unique_ptr<WaylandKeymap>> connect(
      std::chrono::milliseconds timeout = std::chrono::seconds(2));
  ~WaylandKeymap() override;
  WaylandKeymap(const WaylandKeymap&) = delete;
  WaylandKeymap& operator=(const WaylandKeymap&) = delete;

  /// Takes in what the compositor sent since, without waiting; the last keymap while the
  /// connection is gone.
  const Keymap* current() override;

 private:
  WaylandKeymap() = default;
  /// Takes in what the compositor sent, waiting up to timeout for the first of it.
  void read(std::chrono::milliseconds timeout);
  /// Whether the compositor answered everything asked before, within timeout.
  [[nodiscard]] bool answered(std::chrono::milliseconds timeout);

  // The callbacks of libwayland's listeners.
  static void global(void* self, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  static void capabilities(void* self, wl_seat* seat, std::uint32_t capabilities);
  static void keymap(void* self, wl_keyboard* keyboard, std::uint32_t format, int fd, std::uint32_t size);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  std::optional<Keymap> keymap_;
};

}  // namespace vistrelo
