#pragma once
// The event services on GNOME Wayland: the compositor's remote-desktop calls for the pointer,
// the wheel and keys. The phone's points become the pixels of the monitor's stream here. Keys go
// by the code of the key that has them on the compositor's keymap, so that a keysym arrives as
// itself on every layout, Shift and AltGr pressed where its level needs them.

#include <memory>
#include <optional>
#include <vector>

#include "server/backend/gnome/keymap_source.h"
#include "server/backend/gnome/remote_input.h"
#include "server/backend/linux/keysyms.h"
#include "server/input/events.h"
#include "server/input/wheel.h"

namespace vistrelo {

class GnomeEvents final : public Events {
 public:
  /// One key to press: by its evdev code, or by a keysym for the compositor to find.
  struct Stroke {
    bool byCode;
    std::uint32_t number;
    bool operator==(const Stroke&) const = default;
  };
  using Strokes = std::vector<Stroke>;  // pressed in order, released the other way round

  /// Without a keymap (none given, or the compositor sent none), keys go by keysym, and text
  /// outside ASCII is pasted.
  GnomeEvents(std::shared_ptr<RemoteInput> input, std::unique_ptr<KeymapSource> keymaps, EventsOptions options);
  ~GnomeEvents() override;

  void key(std::uint16_t code, bool down, KeyFlags flags) override;
  void text(std::u16string_view units) override;
  void mouse(MouseType type, Point p, int clickState) override;
  void moveBy(MouseType type, double dx, double dy) override;
  void scroll(int dx, int dy, std::optional<int> phase, std::optional<int> momentum) override;
  [[nodiscard]] std::optional<Point> pointer() override;
  [[nodiscard]] Bounds mainDisplay() override;
  void wake() override { input_->nudge(); }
  [[nodiscard]] bool lost() const override { return input_->closed(); }

 private:
  struct Held {
    std::uint16_t code;
    Strokes strokes;
  };
  [[nodiscard]] const Keymap* keymap() { return keymaps_ ? keymaps_->current() : nullptr; }
  [[nodiscard]] Strokes keyStrokes(Keysym keysym, const std::vector<Keysym>& modifiers);
  void send(const Strokes& strokes, bool down);
  void paste();
  /// Pixels of the stream per point of the display, across and down.
  [[nodiscard]] Point pixelsPerPoint() const;

  std::shared_ptr<RemoteInput> input_;
  std::unique_ptr<KeymapSource> keymaps_;
  EventsOptions options_;
  std::optional<Held> held_;
  std::optional<Point> sent_;  // where our own last motion put the pointer
  Wheel vertical_;
  Wheel horizontal_;
};

}  // namespace vistrelo
