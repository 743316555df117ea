#pragma once
// The event services on X11: XTest for the pointer and keys, the core keyboard map for keysyms,
// XRandR for the main display.

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "server/backend/linux/keysyms.h"
#include "server/input/events.h"
#include "server/input/wheel.h"

typedef struct _XDisplay Display;

namespace vistrelo {

class X11Events : public Events {
 public:
  /// Opens its own connection to the display (DISPLAY when null); none without a display or XTEST.
  /// Every call, and the keyboard map's restoring timer, runs on iq.
  [[nodiscard]] static std::unique_ptr<X11Events> open(asio::io_context& iq, EventsOptions options,
                                                       const char* display = nullptr);
  ~X11Events() override;
  X11Events(const X11Events&) = delete;
  X11Events& operator=(const X11Events&) = delete;

  void key(std::uint16_t code, bool down, KeyFlags flags) override;
  void text(std::u16string_view units) override;
  void mouse(MouseType type, Point p, int clickState) override;
  void moveBy(MouseType type, double dx, double dy) override;
  void scroll(int dx, int dy, std::optional<int> phase, std::optional<int> momentum) override;
  [[nodiscard]] std::optional<Point> pointer() override;
  [[nodiscard]] Bounds mainDisplay() override;
  void wake() override;
  [[nodiscard]] bool lost() const override { return lost_; }

  /// Gives back the spare keycodes lent to characters the keyboard map lacks. Runs by itself
  /// a moment after the last one was lent, once applications have read the key events.
  void restoreKeymap();

 private:
  struct Target {
    unsigned char keycode;
    bool shifted;
  };
  struct Held {
    std::uint16_t code;
    unsigned char keycode;
    std::vector<unsigned char> modifiers;
  };

  X11Events(asio::io_context& iq, EventsOptions options, ::Display* display);
  void readNotifications();
  void loadKeymap();
  [[nodiscard]] std::optional<Target> find(Keysym keysym) const;
  [[nodiscard]] std::optional<Target> lend(Keysym keysym);
  void bind(unsigned char keycode, Keysym keysym);
  void tap(Target target);
  void release(const Held& held);

  EventsOptions options_;
  ::Display* display_;
  bool lost_ = false;  // set by Xlib, from inside whichever call found the server gone
  int xkbEvent_ = -1;
  int minKeycode_ = 0;
  int perKeycode_ = 0;
  std::vector<Keysym> keymap_;                             // perKeycode_ keysyms per keycode
  std::vector<unsigned char> spares_;                      // keycodes without any keysym
  std::vector<std::pair<Keysym, unsigned char>> lent_;     // oldest first
  asio::steady_timer restoreTimer_;
  std::optional<Held> held_;
  Wheel vertical_;
  Wheel horizontal_;
  double scale_ = 1;  // pixels per display point, read with the bounds
  Bounds bounds_;
  std::chrono::steady_clock::time_point boundsRead_;
};

}  // namespace vistrelo
