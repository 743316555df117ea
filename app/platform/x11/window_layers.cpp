#include "app/platform/x11/window_layers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

namespace vistrelo {
namespace {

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

std::optional<Window> lowestDock(Display* display, const std::vector<unsigned long>& stacking) {
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  for (const auto window : stacking) {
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

// A window its client unmapped stays the window manager's until the manager takes WM_STATE away
// or sets it to Withdrawn (ICCCM 4.1.4): mapped again before that, while the manager is still
// unframing it, the map can be lost and the window stays unmapped although Qt shows it. A loaded
// window manager takes a moment for that; the wait is bounded so a stuck one cannot hang the app.
void waitUntilWithdrawn(Display* display, Window window) {
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (;;) {
    XSync(display, False);
    const auto state = listProperty(display, window, "WM_STATE", wmState);
    if (state.empty() || state.front() == WithdrawnState || std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

void prepareCoveringWindow(Display* display, unsigned long window) {
  waitUntilWithdrawn(display, window);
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

bool keepDocksAbove(Display* display, unsigned long window) {
  const auto stacking = listProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  const auto dock = lowestDock(display, stacking);
  const auto self = std::find(stacking.begin(), stacking.end(), window);
  if (!dock || self == stacking.end()) return false;  // no dock, or the window is not managed yet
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
  return true;
}

void passInputThroughFrame(Display* display, unsigned long window) {
  const Window frame = topLevelOf(display, window);
  if (frame == window) return;
  XShapeCombineRectangles(display, frame, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XFlush(display);
}

}  // namespace vistrelo
