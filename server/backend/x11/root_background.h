#pragma once
// The desktop's background as a picture to compose windows over: the wallpaper pixmap that
// desktops publish on the root (_XROOTPMAP_ID, set by feh, hsetroot and most desktops), else the
// root window's own background (xsetroot), which the X server paints for us into an unseen
// window whose background is its parent's.

#include "server/capture/sizing.h"

struct _XDisplay;

namespace vistrelo {

class RootBackground {
 public:
  explicit RootBackground(_XDisplay* display);
  ~RootBackground();
  RootBackground(const RootBackground&) = delete;
  RootBackground& operator=(const RootBackground&) = delete;

  /// Paints the background of the screen's area into the picture at 0, 0, as it is now.
  void draw(unsigned long target, Rect area);
  /// The unseen window, which stands among the root's children but is no part of the picture.
  [[nodiscard]] unsigned long window() const { return window_; }

 private:
  void drawWallpaper(unsigned long pixmap, unsigned long target, Rect area);
  void drawRootBackground(unsigned long target, Rect area);

  _XDisplay* display_;
  unsigned long window_ = 0;
  unsigned long pixmap_ = 0;   // the window's own pixmap, named once it is mapped
  unsigned long picture_ = 0;
};

}  // namespace vistrelo
