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
  /// once per retryInterval and no sooner than afterLoss after they were lost.
  explicit ReopeningEvents(Opener open, std::chrono::milliseconds afterLoss = retryInterval,
                           Clock now = std::chrono::steady_clock::now);

  // While the services are missing, events go nowhere, there is no pointer and no display.
  void key(std::uint16_t code, bool down, KeyFlags flags) override {
    if (auto* events = live()) events->key(code, down, flags);
  }
  void text(std::u16string_view units) override {
    if (auto* events = live()) events->text(units);
  }
  void mouse(MouseType type, Point p, int clickState) override {
    if (auto* events = live()) events->mouse(type, p, clickState);
  }
  void moveBy(MouseType type, double dx, double dy) override {
    if (auto* events = live()) events->moveBy(type, dx, dy);
  }
  void scroll(int dx, int dy, std::optional<int> phase, std::optional<int> momentum) override {
    if (auto* events = live()) events->scroll(dx, dy, phase, momentum);
  }
  [[nodiscard]] std::optional<Point> pointer() override {
    auto* events = live();
    return events ? events->pointer() : std::nullopt;
  }
  [[nodiscard]] Bounds mainDisplay() override {
    auto* events = live();
    return events ? events->mainDisplay() : Bounds{};
  }
  void wake() override {
    if (auto* events = live()) events->wake();
  }

  static constexpr std::chrono::seconds retryInterval{1};

 private:
  /// The services, or none while they are missing.
  Events* live();

  Opener open_;
  std::chrono::milliseconds afterLoss_;
  Clock now_;
  std::unique_ptr<Events> current_;
  std::chrono::steady_clock::time_point nextTry_;
};

}  // namespace vistrelo
