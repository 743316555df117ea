#pragma once
// The privacy curtain as Host drives it: black windows over every screen, built once.

namespace vistrelo {

class Curtain {
 public:
  virtual ~Curtain() = default;
  /// Whether there are windows to show; false before the first build and with no screen.
  [[nodiscard]] virtual bool built() const = 0;
  /// One window per screen, hidden, replacing any built before.
  virtual void build() = 0;
  /// Rebuilds first when the screens' frames are no longer the windows' frames, then brings
  /// every window to the front.
  virtual void show() = 0;
  /// Takes every window off the screen.
  virtual void hide() = 0;
};

}  // namespace vistrelo
