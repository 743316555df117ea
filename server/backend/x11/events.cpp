#include "server/backend/x11/events.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

#include "server/backend/x11/desktop_scale.h"
#include "server/backend/x11/x11_errors.h"
#include "server/input/pointer.h"

namespace vistrelo {
namespace {

using namespace std::chrono_literals;

// Long enough for applications to translate the key events before the keycode is taken back.
constexpr auto keymapRestoreDelay = 200ms;
constexpr auto boundsLifetime = 1s;
constexpr unsigned leftButton = 1, rightButton = 3;
constexpr unsigned wheelUp = 4, wheelDown = 5, wheelLeft = 6, wheelRight = 7;

void press(::Display* display, unsigned char keycode, bool down) {
  XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
}

void button(::Display* display, unsigned number, bool down) {
  XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime);
}

}  // namespace

std::unique_ptr<X11Events> X11Events::open(asio::io_context& iq, EventsOptions options, const char* display) {
  ::Display* connection = XOpenDisplay(display);
  if (!connection) return nullptr;
  int event, error, major, minor;
  if (!XTestQueryExtension(connection, &event, &error, &major, &minor)) {
    XCloseDisplay(connection);
    return nullptr;
  }
  // A request the server refuses (a keycode that vanished with a new keyboard) must not end us.
  quietX11Errors();
  return std::unique_ptr<X11Events>(new X11Events(iq, std::move(options), connection));
}

X11Events::X11Events(asio::io_context& iq, EventsOptions options, ::Display* display)
    : options_(std::move(options)), display_(display), restoreTimer_(iq) {
  onConnectionLost(display_, &lost_);
  int opcode, error, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor)) {
    unsigned mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display_, XkbUseCoreKbd, mask, mask);
  }
  loadKeymap();
  scale_ = readDesktopScale(display_);
}

X11Events::~X11Events() {
  if (!lost_) {
    if (held_) release(*held_);
    restoreKeymap();
  }
  closeDisplay(display_, lost_);
}

// Another client (setxkbmap, a layout switch) may have changed the keyboard map.
void X11Events::readNotifications() {
  bool changed = false;
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    changed = changed || event.type == MappingNotify || event.type == xkbEvent_;
  }
  if (changed) loadKeymap();
}

void X11Events::loadKeymap() {
  int maxKeycode = 0;
  XDisplayKeycodes(display_, &minKeycode_, &maxKeycode);
  int count = maxKeycode - minKeycode_ + 1;
  KeySym* keysyms = XGetKeyboardMapping(display_, static_cast<KeyCode>(minKeycode_), count, &perKeycode_);
  keymap_.assign(keysyms, keysyms ? keysyms + count * perKeycode_ : keysyms);
  if (keysyms) XFree(keysyms);
  if (!keysyms) perKeycode_ = 0;
  auto at = [this](unsigned char keycode, int column) { return keymap_[(keycode - minKeycode_) * perKeycode_ + column]; };
  std::erase_if(lent_, [&](const auto& lent) { return perKeycode_ == 0 || at(lent.second, 0) != lent.first; });
  spares_.clear();
  for (int i = 0; perKeycode_ > 0 && i < count; ++i) {
    auto keycode = static_cast<unsigned char>(minKeycode_ + i);
    bool empty = std::all_of(keymap_.begin() + i * perKeycode_, keymap_.begin() + (i + 1) * perKeycode_,
                             [](Keysym keysym) { return keysym == NoSymbol; });
    bool lent = std::ranges::any_of(lent_, [keycode](const auto& l) { return l.second == keycode; });
    if (empty || lent) spares_.push_back(keycode);
  }
}

// The plain and the shifted level of the first group are the ones XTest can reach with Shift.
std::optional<X11Events::Target> X11Events::find(Keysym keysym) const {
  for (int column = 0; column < std::min(perKeycode_, 2); ++column) {
    for (std::size_t i = 0; i * perKeycode_ < keymap_.size(); ++i) {
      if (keymap_[i * perKeycode_ + column] == keysym) {
        return Target{static_cast<unsigned char>(minKeycode_ + i), column == 1};
      }
    }
  }
  return std::nullopt;
}

std::optional<X11Events::Target> X11Events::lend(Keysym keysym) {
  if (auto found = find(keysym)) return found;
  if (spares_.empty()) return std::nullopt;
  auto free = std::ranges::find_if(spares_, [this](unsigned char keycode) {
    return std::ranges::none_of(lent_, [keycode](const auto& lent) { return lent.second == keycode; });
  });
  unsigned char keycode;
  if (free != spares_.end()) {
    keycode = *free;
  } else {
    keycode = lent_.front().second;
    lent_.erase(lent_.begin());
  }
  bind(keycode, keysym);
  lent_.emplace_back(keysym, keycode);
  restoreTimer_.expires_after(keymapRestoreDelay);
  restoreTimer_.async_wait([this](std::error_code error) {
    if (!error) restoreKeymap();
  });
  return Target{keycode, false};
}

void X11Events::bind(unsigned char keycode, Keysym keysym) {
  std::vector<KeySym> keysyms(perKeycode_, NoSymbol);
  // Both levels, so that a Shift held elsewhere still types the character.
  if (keysym != NoSymbol) std::fill_n(keysyms.begin(), std::min(perKeycode_, 2), keysym);
  XChangeKeyboardMapping(display_, keycode, perKeycode_, keysyms.data(), 1);
  std::ranges::copy(keysyms, keymap_.begin() + (keycode - minKeycode_) * perKeycode_);
}

void X11Events::restoreKeymap() {
  for (const auto& [keysym, keycode] : lent_) bind(keycode, NoSymbol);
  lent_.clear();
  XFlush(display_);
}

void X11Events::tap(Target target) {
  auto shift = target.shifted ? find(XK_Shift_L) : std::nullopt;
  if (shift) press(display_, shift->keycode, true);
  press(display_, target.keycode, true);
  press(display_, target.keycode, false);
  if (shift) press(display_, shift->keycode, false);
}

void X11Events::release(const Held& held) {
  press(display_, held.keycode, false);
  for (auto modifier = held.modifiers.rbegin(); modifier != held.modifiers.rend(); ++modifier) {
    press(display_, *modifier, false);
  }
  XFlush(display_);
}

void X11Events::key(std::uint16_t code, bool down, KeyFlags flags) {
  readNotifications();
  if (!down) {
    if (held_ && held_->code == code) release(*std::exchange(held_, std::nullopt));
    return;
  }
  if (held_) release(*std::exchange(held_, std::nullopt));
  auto keysym = keysymOf(code);
  auto target = keysym ? lend(*keysym) : std::nullopt;
  if (!target) return;
  auto modifiers = modifierKeysyms(flags, options_.command);
  if (target->shifted && std::ranges::find(modifiers, Keysym{XK_Shift_L}) == modifiers.end()) modifiers.push_back(XK_Shift_L);
  Held held{code, target->keycode, {}};
  for (auto modifier : modifiers) {
    if (auto found = find(modifier)) held.modifiers.push_back(found->keycode);
  }
  for (auto modifier : held.modifiers) press(display_, modifier, true);
  press(display_, held.keycode, true);
  XFlush(display_);
  held_ = std::move(held);
}

void X11Events::text(std::u16string_view units) {
  readNotifications();
  for (char32_t scalar : scalars(units)) {
    auto keysym = charKeysym(scalar);
    auto target = keysym ? lend(*keysym) : std::nullopt;
    if (target) tap(*target);
  }
  XFlush(display_);
}

void X11Events::mouse(MouseType type, Point p, int clickState) {
  int x = static_cast<int>(std::lround(p.x * scale_));
  int y = static_cast<int>(std::lround(p.y * scale_));
  bool pointing = type == MouseType::moved || type == MouseType::leftDragged;
  // A motion to where the pointer already is still reaches applications; spare presses that.
  auto now = pointing ? std::nullopt : pointer();
  if (!now || std::lround(now->x * scale_) != x || std::lround(now->y * scale_) != y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  }
  switch (type) {
    case MouseType::leftDown:
    case MouseType::rightDown: {
      unsigned number = type == MouseType::leftDown ? leftButton : rightButton;
      // X counts double and triple clicks by the time between presses: repeat them at once.
      for (int earlier = 1; earlier < clickState; ++earlier) {
        button(display_, number, true);
        button(display_, number, false);
      }
      button(display_, number, true);
      break;
    }
    case MouseType::leftUp: button(display_, leftButton, false); break;
    case MouseType::rightUp: button(display_, rightButton, false); break;
    case MouseType::moved:
    case MouseType::leftDragged: break;
  }
  XFlush(display_);
}

void X11Events::moveBy(MouseType type, double dx, double dy) {
  auto bounds = mainDisplay();
  mouse(type, movedWithin(pointer().value_or(bounds.centre()), dx, dy, bounds), 1);
}

void X11Events::scroll(int dx, int dy, std::optional<int>, std::optional<int>) {
  auto turn = [this](Wheel& wheel, int pixels, unsigned positive, unsigned negative) {
    int clicks = wheel.clicks(pixels);
    for (int i = 0; i < std::abs(clicks); ++i) {
      button(display_, clicks > 0 ? positive : negative, true);
      button(display_, clicks > 0 ? positive : negative, false);
    }
  };
  turn(vertical_, dy, wheelUp, wheelDown);
  turn(horizontal_, dx, wheelLeft, wheelRight);
  XFlush(display_);
}

std::optional<Point> X11Events::pointer() {
  Window root, child;
  int rootX, rootY, x, y;
  unsigned mask;
  if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
    return std::nullopt;
  }
  return Point{rootX / scale_, rootY / scale_};
}

Bounds X11Events::mainDisplay() {
  auto now = std::chrono::steady_clock::now();
  if (bounds_.width > 0 && now - boundsRead_ < boundsLifetime) return bounds_;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display_, DefaultRootWindow(display_), True, &count);
  XRRMonitorInfo* main = monitors && count > 0 ? monitors : nullptr;
  for (int i = 0; i < count; ++i) {
    if (monitors[i].primary) main = &monitors[i];
  }
  int screen = DefaultScreen(display_);
  Bounds pixels = main ? Bounds{double(main->x), double(main->y), double(main->width), double(main->height)}
                       : Bounds{0, 0, double(DisplayWidth(display_, screen)), double(DisplayHeight(display_, screen))};
  if (monitors) XRRFreeMonitors(monitors);
  scale_ = readDesktopScale(display_);
  bounds_ = {pixels.x / scale_, pixels.y / scale_, pixels.width / scale_, pixels.height / scale_};
  boundsRead_ = now;
  return bounds_;
}

void X11Events::wake() {
  XResetScreenSaver(display_);
  int event, error;
  if (DPMSQueryExtension(display_, &event, &error) && DPMSCapable(display_)) DPMSForceLevel(display_, DPMSModeOn);
  XFlush(display_);
}

}  // namespace vistrelo
