#include "server/backend/x11/root_background.h"

#include "server/backend/x11/x11_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>

namespace vistrelo {
namespace {

Pixmap wallpaper(::Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Pixmap pixmap = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_XROOTPMAP_ID", False), 0, 1,
                         False, XA_PIXMAP, &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 1)
    pixmap = *reinterpret_cast<const unsigned long*>(data);  // Xlib hands out longs
  if (data) XFree(data);
  return pixmap;
}

XRenderPictFormat* screenFormat(::Display* display) {
  return XRenderFindVisualFormat(display, DefaultVisual(display, DefaultScreen(display)));
}

}  // namespace

// The window is redirected by hand before it maps, so it never reaches the screen; it lets every
// click through and sits at the bottom, and override-redirect keeps window managers and task
// bars away from it.
RootBackground::RootBackground(::Display* display) : display_(display) {
  auto root = DefaultRootWindow(display);
  int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = ParentRelative;
  attributes.override_redirect = True;
  window_ = XCreateWindow(display, root, 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
  XCompositeRedirectWindow(display, window_, CompositeRedirectManual);
  XShapeCombineRectangles(display, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XLowerWindow(display, window_);
  XMapWindow(display, window_);
  pixmap_ = XCompositeNameWindowPixmap(display, window_);
  if (auto* format = screenFormat(display)) picture_ = XRenderCreatePicture(display, pixmap_, format, 0, nullptr);
}

RootBackground::~RootBackground() {
  if (picture_) XRenderFreePicture(display_, picture_);
  if (pixmap_) XFreePixmap(display_, pixmap_);
  if (window_) XDestroyWindow(display_, window_);
}

void RootBackground::draw(unsigned long target, Rect area) {
  if (auto pixmap = wallpaper(display_)) {
    XErrorTrap trap(display_);  // a wallpaper's owner may free it and leave the property behind
    drawWallpaper(pixmap, target, area);
    if (!trap.failed()) return;
  }
  drawRootBackground(target, area);
}

// Desktops make the wallpaper the screen's size; a smaller one is tiled, as the root tiles it.
void RootBackground::drawWallpaper(unsigned long pixmap, unsigned long target, Rect area) {
  auto* format = screenFormat(display_);
  if (!format) return;
  XRenderPictureAttributes attributes{};
  attributes.repeat = RepeatNormal;
  auto picture = XRenderCreatePicture(display_, pixmap, format, CPRepeat, &attributes);
  XRenderComposite(display_, PictOpSrc, picture, 0, target, area.x, area.y, 0, 0, 0, 0, area.width, area.height);
  XRenderFreePicture(display_, picture);
}

// Painted afresh each time: the X server tells nobody when the root's background changes.
void RootBackground::drawRootBackground(unsigned long target, Rect area) {
  if (!picture_) return;
  XClearWindow(display_, window_);
  XRenderComposite(display_, PictOpSrc, picture_, 0, target, area.x, area.y, 0, 0, 0, 0, area.width, area.height);
}

}  // namespace vistrelo
