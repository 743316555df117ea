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

}  // namespace

GnomeEvents::GnomeEvents(std::shared_ptr<RemoteInput> input, EventsOptions options)
    : input_(std::move(input)), options_(std::move(options)) {}

GnomeEvents::~GnomeEvents() {
  if (held_) release(*held_);
}

void GnomeEvents::release(const Held& held) {
  input_->keysym(held.keysym, false);
  for (auto modifier = held.modifiers.rbegin(); modifier != held.modifiers.rend(); ++modifier)
    input_->keysym(*modifier, false);
}

void GnomeEvents::key(std::uint16_t code, bool down, KeyFlags flags) {
  if (!down) {
    if (held_ && held_->code == code) release(*std::exchange(held_, std::nullopt));
    return;
  }
  if (held_) release(*std::exchange(held_, std::nullopt));
  auto keysym = keysymOf(code);
  if (!keysym) return;
  Held held{code, static_cast<std::uint32_t>(*keysym), {}};
  for (auto modifier : modifierKeysyms(flags, options_.command)) held.modifiers.push_back(static_cast<std::uint32_t>(modifier));
  for (auto modifier : held.modifiers) input_->keysym(modifier, true);
  input_->keysym(held.keysym, true);
  held_ = std::move(held);
}

// ASCII's letters, digits and punctuation are on the keys of every Latin layout, where the
// compositor picks the key and the level (Shift, AltGr) of each keysym. Anything else may be on
// no key, and the compositor drops such a keysym without a word: it is pasted instead, which
// reaches applications whose paste shortcut is Control+V; the person's own clipboard is given
// back once the paste is in.
void GnomeEvents::text(std::u16string_view units) {
  auto characters = scalars(units);
  auto onEveryLayout = [](char32_t scalar) { return scalar < 0x80; };
  if (!std::ranges::all_of(characters, onEveryLayout) && input_->offer(utf8(characters))) {
    input_->keysym(XKB_KEY_Control_L, true);
    input_->keysym(XKB_KEY_v, true);
    input_->keysym(XKB_KEY_v, false);
    input_->keysym(XKB_KEY_Control_L, false);
    input_->awaitTaken();
    input_->giveBack();
    return;
  }
  for (char32_t scalar : characters) {
    auto keysym = charKeysym(scalar);
    if (!keysym) continue;
    input_->keysym(static_cast<std::uint32_t>(*keysym), true);
    input_->keysym(static_cast<std::uint32_t>(*keysym), false);
  }
}

void GnomeEvents::mouse(MouseType type, Point p, int clickState) {
  auto at = mainDisplay().nearest(p);
  // Only a release where the pointer is goes without a motion before it: a window that came up
  // under a still pointer has not been told the pointer is on it, and gets a press only after one.
  bool releasing = type == MouseType::leftUp || type == MouseType::rightUp;
  if (!releasing || sent_ != at) input_->motion(at.x, at.y);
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
  if (auto seen = input_->seenPointer()) return seen;
  return sent_;
}

Bounds GnomeEvents::mainDisplay() {
  auto area = input_->area();
  return {0, 0, double(area.width), double(area.height)};
}

}  // namespace vistrelo
