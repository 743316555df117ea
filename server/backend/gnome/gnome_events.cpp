#include "server/backend/gnome/gnome_events.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

#include "server/backend/linux/keysyms.h"
#include "server/input/pointer.h"

namespace vistrelo {
namespace {

// A phone's scroll with a phase is a finger on glass, drawn smoothly; one without is a wheel.
bool fromFinger(std::optional<int> phase, std::optional<int> momentum) { return phase || momentum; }

// The gesture's last event: the phase or the momentum says it ended (the phone's value 8).
bool ends(std::optional<int> phase, std::optional<int> momentum) {
  constexpr int ended = 8;
  return phase == ended || momentum == ended;
}

using Strokes = GnomeEvents::Strokes;

// The modifier keys of the key's level, then the key.
Strokes byCode(const KeyPress& press) {
  Strokes strokes;
  for (auto modifier : press.modifiers) strokes.push_back({true, modifier});
  strokes.push_back({true, press.code});
  return strokes;
}

// How a keysym is typed whichever of the keymap's layouts is current, from where each has it:
// by its key where that is the same on all, by keysym where all have it on different keys; none
// when some layout lacks it.
std::optional<Strokes> pressing(const std::vector<std::optional<KeyPress>>& places, Keysym keysym) {
  if (auto same = samePlace(places)) return byCode(*same);
  if (std::ranges::all_of(places, [](const auto& place) { return place.has_value(); })) {
    return Strokes{{false, static_cast<std::uint32_t>(keysym)}};
  }
  return std::nullopt;
}

// Strokes and more, each key once: Shift that the phone holds is also the Shift of the level.
Strokes joined(Strokes strokes, const Strokes& more) {
  for (const auto& stroke : more) {
    if (std::ranges::find(strokes, stroke) == strokes.end()) strokes.push_back(stroke);
  }
  return strokes;
}

}  // namespace

GnomeEvents::GnomeEvents(std::shared_ptr<RemoteInput> input, std::unique_ptr<KeymapSource> keymaps, EventsOptions options)
    : input_(std::move(input)), keymaps_(std::move(keymaps)), options_(std::move(options)) {}

GnomeEvents::~GnomeEvents() {
  if (held_) send(held_->strokes, false);
}

void GnomeEvents::send(const Strokes& strokes, bool down) {
  auto one = [this, down](const Stroke& stroke) {
    if (stroke.byCode) {
      input_->keycode(stroke.number, down);
    } else {
      input_->keysym(stroke.number, down);
    }
  };
  if (down) {
    std::ranges::for_each(strokes, one);
  } else {
    std::for_each(strokes.rbegin(), strokes.rend(), one);
  }
}

void GnomeEvents::key(std::uint16_t code, bool down, KeyFlags flags) {
  if (!down) {
    if (held_ && held_->code == code) send(std::exchange(held_, std::nullopt)->strokes, false);
    return;
  }
  if (held_) send(std::exchange(held_, std::nullopt)->strokes, false);
  auto keysym = keysymOf(code);
  if (!keysym) return;
  Held held{code, keyStrokes(*keysym, modifierKeysyms(flags, options_.command))};
  send(held.strokes, true);
  held_ = std::move(held);
}

// A key the phone names goes where the keymap has it. With several layouts, a keysym that every
// layout has elsewhere goes by keysym, for the compositor that knows the current one to find;
// one that only some layouts have goes to the key they have it on, where shortcuts on the
// others (Control+C on a Russian layout) find it too. One that no layout has goes to its key on
// the US layout, which the phone's keys are named after, as the keyboard of a person with a
// Russian layout alone has it: applications that find shortcuts by the key take it there.
GnomeEvents::Strokes GnomeEvents::keyStrokes(Keysym keysym, const std::vector<Keysym>& modifiers) {
  const auto* keys = keymap();
  auto strokesOf = [keys](Keysym wanted) {
    Strokes byKeysym{{false, static_cast<std::uint32_t>(wanted)}};
    if (!keys) return byKeysym;
    auto places = keys->places(static_cast<std::uint32_t>(wanted));
    if (auto sure = pressing(places, wanted)) return *sure;
    auto some = std::ranges::find_if(places, [](const auto& place) { return place.has_value(); });
    if (some != places.end()) return byCode(**some);
    static const auto us = Keymap::ofLayouts("us");
    auto onUs = us ? us->places(static_cast<std::uint32_t>(wanted)) : places;
    return onUs.empty() || !onUs.front() ? byKeysym : byCode(*onUs.front());
  };
  Strokes strokes;
  for (auto wanted : modifiers) strokes = joined(std::move(strokes), strokesOf(wanted));
  return joined(std::move(strokes), strokesOf(keysym));
}

// Control+V, which GTK applications take for paste and terminals (Control+Shift+V) do not. The
// person's own clipboard is given back once the paste is in.
void GnomeEvents::paste() {
  auto strokes = keyStrokes(XKB_KEY_v, {XKB_KEY_Control_L});
  send(strokes, true);
  send(strokes, false);
  input_->awaitTaken();
  input_->giveBack();
}

// Each character goes by the key that types it whichever layout is current. A character that
// some layout lacks may be on no key the compositor has now, and it drops such a keysym without
// a word: then the whole text is pasted instead, so that nothing is typed out of order.
void GnomeEvents::text(std::u16string_view units) {
  auto characters = scalars(units);
  const auto* keys = keymap();
  std::vector<Strokes> typed;
  bool sure = true;
  for (char32_t scalar : characters) {
    auto keysym = charKeysym(scalar);
    if (!keysym) continue;
    Strokes byKeysym{{false, static_cast<std::uint32_t>(*keysym)}};
    // Without the keymap, ASCII is what every Latin layout has.
    auto strokes = keys ? pressing(keys->places(static_cast<std::uint32_t>(*keysym)), *keysym) : std::nullopt;
    sure = sure && (keys ? strokes.has_value() : scalar < 0x80);
    typed.push_back(strokes.value_or(byKeysym));
  }
  if (!sure && input_->offer(utf8(characters))) {
    paste();
    return;
  }
  for (const auto& strokes : typed) {
    send(strokes, true);
    send(strokes, false);
  }
}

void GnomeEvents::mouse(MouseType type, Point p, int clickState) {
  auto at = mainDisplay().nearest(p);
  // Only a release where the pointer is goes without a motion before it: a window that came up
  // under a still pointer has not been told the pointer is on it, and gets a press only after one.
  bool releasing = type == MouseType::leftUp || type == MouseType::rightUp;
  auto scale = pixelsPerPoint();
  if (!releasing || sent_ != at) input_->motion(at.x * scale.x, at.y * scale.y);
  sent_ = at;
  switch (type) {
    case MouseType::leftDown:
    case MouseType::rightDown: {
      int code = type == MouseType::leftDown ? leftButtonCode : rightButtonCode;
      // Applications count double and triple clicks by the time between presses: repeat them at once.
      for (int earlier = 1; earlier < clickState; ++earlier) {
        input_->button(code, true);
        input_->button(code, false);
      }
      input_->button(code, true);
      break;
    }
    case MouseType::leftUp: input_->button(leftButtonCode, false); break;
    case MouseType::rightUp: input_->button(rightButtonCode, false); break;
    case MouseType::moved:
    case MouseType::leftDragged: break;
  }
}

void GnomeEvents::moveBy(MouseType type, double dx, double dy) {
  auto bounds = mainDisplay();
  mouse(type, movedWithin(pointer().value_or(bounds.centre()), dx, dy, bounds), 1);
}

// The phone counts up and left as positive, the compositor down and right.
void GnomeEvents::scroll(int dx, int dy, std::optional<int> phase, std::optional<int> momentum) {
  if (fromFinger(phase, momentum)) {
    input_->axis(-dx, -dy, axisFromFinger | (ends(phase, momentum) ? axisFinish : 0));
    return;
  }
  if (int clicks = vertical_.clicks(dy)) input_->axisDiscrete(verticalAxis, -clicks);
  if (int clicks = horizontal_.clicks(dx)) input_->axisDiscrete(horizontalAxis, -clicks);
}

// The stream's cursor shows moves made at the computer too; before it has shown one, where ours went.
std::optional<Point> GnomeEvents::pointer() {
  auto seen = input_->seenPointer();
  if (!seen) return sent_;
  auto scale = pixelsPerPoint();
  return Point{seen->x / scale.x, seen->y / scale.y};
}

Bounds GnomeEvents::mainDisplay() {
  auto display = input_->display();
  return {0, 0, double(display.width), double(display.height)};
}

// Of a display with a size at all; the stream's pixels are its points until it has one.
Point GnomeEvents::pixelsPerPoint() const {
  auto display = input_->display();
  if (display.width <= 0 || display.height <= 0) return {1, 1};
  return {double(display.pixels.width) / display.width, double(display.pixels.height) / display.height};
}

}  // namespace vistrelo
