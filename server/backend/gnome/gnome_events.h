#pragma once
// The event services on GNOME Wayland: the compositor's remote-desktop calls for the pointer,
// the wheel and keys, given in the pixels of the primary monitor's stream.

#include <memory>
#include <optional>
#include <vector>

#include "server/backend/gnome/remote_input.h"
#include "server/input/events.h"
#include "server/input/wheel.h"

namespace vistrelo {

class GnomeEvents final : public Events {
 public:
  GnomeEvents(std::shared_ptr<RemoteInput> input, EventsOptions options);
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
    std::uint32_t keysym;
    std::vector<std::uint32_t> modifiers;
  };
  void release(const Held& held);

  std::shared_ptr<RemoteInput> input_;
  EventsOptions options_;
  std::optional<Held> held_;
  std::optional<Point> sent_;  // where our own last motion put the pointer
  Wheel vertical_;
  Wheel horizontal_;
};

}  // namespace vistrelo
