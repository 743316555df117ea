#pragma once
// The real curtain: one CurtainView per screen, built once and then only shown and hidden.

#include <QList>
#include <QRect>

#include <memory>
#include <vector>

#include "app/host/curtain.h"
#include "app/curtain/curtain_view.h"
#include "app/platform/x11/x11_stacking.h"

namespace vistrelo {

class CurtainWindows : public Curtain {
 public:
  CurtainWindows();
  ~CurtainWindows() override;

  [[nodiscard]] bool built() const override { return !windows_.empty(); }
  void build() override;
  void show() override;
  void hide() override;

 private:
  std::vector<std::unique_ptr<CurtainView>> windows_;
  QList<QRect> frames_;
  std::unique_ptr<FrameWatch> watch_;  // the screens' frames the windows were built for, in the screens' order
};

/// The frames the curtain covers now, one per screen, in the system's order.
[[nodiscard]] QList<QRect> screenFrames();

}  // namespace vistrelo
