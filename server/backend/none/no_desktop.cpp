#include "server/backend/none/no_desktop.h"

#include "base/session_type.h"
#include "server/backend/linux/lid_state.h"
#include "server/backend/linux/lock_session.h"
#include "server/backend/none/no_watcher.h"

namespace vistrelo {
namespace {

class NoScreen final : public Screen {
 public:
  Result<Listing> displays() override { return failure(waylandCause); }
  Result<void> start(const Display&, OutputSize, bool, FrameHandler, StopHandler) override {
    return failure("no display");
  }
  void showCursor(bool) override {}
  void watch(bool) override {}
  void refilter() override {}
  void stop() override {}
};

// Every event goes nowhere.
class NoEvents final : public Events {
 public:
  void key(std::uint16_t, bool, KeyFlags) override {}
  void text(std::u16string_view) override {}
  void mouse(MouseType, Point, int) override {}
  void moveBy(MouseType, double, double) override {}
  void scroll(int, int, std::optional<int>, std::optional<int>) override {}
  [[nodiscard]] std::optional<Point> pointer() override { return std::nullopt; }
  [[nodiscard]] Bounds mainDisplay() override { return {}; }
  void wake() override {}
};

class NoDisplays final : public DisplayControl {
 public:
  bool asleep() override { return false; }
  int otherActiveDisplays() override { return 0; }
  std::unique_ptr<VirtualDisplay> addVirtualDisplay() override { return nullptr; }
};

}  // namespace

Backend noDesktopBackend() {
  return {
      .screen = [] { return std::make_unique<NoScreen>(); },
      .displays = [] { return std::make_unique<NoDisplays>(); },
      .events = [](asio::io_context&, EventsOptions) { return std::make_unique<NoEvents>(); },
      .pointerWatcher = [] { return std::make_unique<NoWatcher>(); },
      .permissions = [] { return neitherGranted(waylandCause); },
      .suspendScreensaver = [] { return Result<void>{}; },
      .lockSession = [] { lockSession(); },
      .lidClosed = [] { return lidClosed(); },
  };
}

}  // namespace vistrelo
