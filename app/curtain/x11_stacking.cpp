#include "app/curtain/x11_stacking.h"

#include <QGuiApplication>

// After Qt: Xlib's macros (None, Bool, ...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace vistrelo {
namespace {

Display* xDisplay() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// A property of 32-bit items (windows, atoms, cardinals), empty when it is missing.
std::vector<unsigned long> listProperty(Display* display, Window window, const char* name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // Xlib hands out longs
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

std::optional<Window> lowestDock(Display* display) {
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  for (const auto window : listProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    for (const auto type : listProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
      if (type == dock) return window;
    }
  }
  return std::nullopt;
}

// The window's ancestor just below the root: the window manager's frame, or the window itself.
Window topLevelOf(Display* display, Window window) {
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

}  // namespace

void prepareCurtainWindow(WId window) {
  Display* display = xDisplay();
  if (!display) return;
  const unsigned long everyDesktop = 0xFFFFFFFF;
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&everyDesktop), 1);
  const unsigned long states[] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                                  XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                                  XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                                  XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(states), std::size(states));
  XFlush(display);
}

void keepDocksAbove(WId window) {
  Display* display = xDisplay();
  if (!display) return;
  const auto dock = lowestDock(display);
  if (!dock) return;
  XEvent restack{};
  restack.xclient.type = ClientMessage;
  restack.xclient.window = window;
  restack.xclient.message_type = XInternAtom(display, "_NET_RESTACK_WINDOW", False);
  restack.xclient.format = 32;
  restack.xclient.data.l[0] = 2;  // from a pager-like tool, which window managers obey
  restack.xclient.data.l[1] = static_cast<long>(*dock);
  restack.xclient.data.l[2] = Below;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &restack);
  XFlush(display);
}

void passInputThroughFrame(WId window) {
  Display* display = xDisplay();
  if (!display) return;
  const Window frame = topLevelOf(display, window);
  if (frame == window) return;
  XShapeCombineRectangles(display, frame, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XFlush(display);
}

bool FrameWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // Mapped comes after the window manager has framed and set up the window, so what is done
  // to the frame then is not undone by its own setup.
  if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) return false;
  framed_(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
  return false;  // Qt needs the event too
}

}  // namespace vistrelo
