#pragma once
// The real curtain: one CurtainView per screen, built once and then only shown and hidden.

#include <QList>
#include <QRect>

#include <memory>
#include <vector>

#include "app/curtain/curtain_view.h"
#include "app/host/curtain.h"
#include "app/platform/window_stacking.h"

namespace vistrelo {

class CurtainWindows : public Curtain {
 public:
  explicit CurtainWindows(WindowStacking& stacking);

  [[nodiscard]] bool built() const override { return !windows_.empty(); }
  void build() override;
  void show() override;
  void hide() override;

 private:
  WindowStacking& stacking_;
  std::vector<std::unique_ptr<CurtainView>> windows_;
  QList<QRect> frames_;  // the screens' frames the windows were built for, in the screens' order
  std::unique_ptr<MapWatch> watch_;
};

/// The frames the curtain covers now, one per screen, in the system's order.
[[nodiscard]] QList<QRect> screenFrames();

}  // namespace vistrelo
