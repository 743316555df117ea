#pragma once
// Event services that follow the display as it comes and goes: a server started before the
// desktop, or one whose X server restarted, takes input again without being restarted itself.

#include <chrono>
#include <functional>
#include <memory>

#include "server/input/events.h"

namespace vistrelo {

class ReopeningEvents final : public Events {
 public:
  using Opener = std::function<std::unique_ptr<Events>()>;  // none without a display
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  /// Tries the opener at once, and again on a later call while the services are missing, at most
  /// once per retryInterval and no sooner than that after they were lost.
  explicit ReopeningEvents(Opener open, Clock now = std::chrono::steady_clock::now);

  void key(std::uint16_t code, bool down, KeyFlags flags) override { live().key(code, down, flags); }
  void text(std::u16string_view units) override { live().text(units); }
  void mouse(MouseType type, Point p, int clickState) override { live().mouse(type, p, clickState); }
  void moveBy(MouseType type, double dx, double dy) override { live().moveBy(type, dx, dy); }
  void scroll(int dx, int dy, std::optional<int> phase, std::optional<int> momentum) override {
    live().scroll(dx, dy, phase, momentum);
  }
  [[nodiscard]] std::optional<Point> pointer() override { return live().pointer(); }
  [[nodiscard]] Bounds mainDisplay() override { return live().mainDisplay(); }
  void wake() override { live().wake(); }

  static constexpr std::chrono::seconds retryInterval{1};

 private:
  Events& live();

  Opener open_;
  Clock now_;
  std::unique_ptr<Events> current_;
  std::chrono::steady_clock::time_point nextTry_;
  NoEvents none_;
};

}  // namespace vistrelo
