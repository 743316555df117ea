#include "app/platform/none/no_desktop.h"

#include "base/session_type.h"

namespace vistrelo {
namespace {

class NoStacking final : public WindowStacking {
 public:
  void prepare(WId) override {}
  void settle(WId) override {}
  bool keepBelowDocks(WId) override { return false; }
  std::unique_ptr<MapWatch> watchMapped(std::function<void(WId)>) override { return std::make_unique<MapWatch>(); }
};

}  // namespace

Platform noDesktopPlatform() {
  return {
      .permissions = [] { return neitherGranted(waylandCause); },
      .stacking = std::make_shared<NoStacking>(),
  };
}

}  // namespace vistrelo
