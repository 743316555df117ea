#pragma once
// The app's windows among the desktop's windows on X11: Qt's X connection handed to the window
// layers, and the moment the window manager has mapped a window. Where Qt runs on no X display
// (offscreen) these do nothing.

#include "app/platform/window_stacking.h"

namespace vistrelo {

class X11Stacking final : public WindowStacking {
 public:
  void prepare(WId window) override;
  void settle(WId window) override;
  bool keepBelowDocks(WId window) override;
  [[nodiscard]] std::unique_ptr<MapWatch> watchMapped(std::function<void(WId)> mapped) override;
};

}  // namespace vistrelo
