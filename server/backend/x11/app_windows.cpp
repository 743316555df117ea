#include "server/backend/x11/app_windows.h"

#include <optional>
#include <string>

#include "server/capture/screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vistrelo {
namespace {

// A client window sits at most this deep inside its frame; a tray icon embedded in a panel sits
// deeper than the panel's own window, which names its class first.
constexpr int clientSearchDepth = 3;

std::vector<Window> children(::Display* display, Window window) {
  Window root = 0, parent = 0, *list = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &list, &count)) return {};
  std::vector<Window> result(list, list + count);
  if (list) XFree(list);
  return result;
}

std::optional<std::string> windowClass(::Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return std::nullopt;
  std::string name = hint.res_class ? hint.res_class : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  return name;
}

// Breadth first, so that a frame's client is found before anything the client embeds.
std::optional<std::string> nearestClass(::Display* display, Window top) {
  std::vector<Window> level{top};
  for (int depth = 0; depth <= clientSearchDepth && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (auto window : level) {
      if (auto name = windowClass(display, window)) return name;
      auto below = children(display, window);
      next.insert(next.end(), below.begin(), below.end());
    }
    level = std::move(next);
  }
  return std::nullopt;
}

}  // namespace

bool isAppTopLevel(::Display* display, unsigned long window) {
  return nearestClass(display, window) == appWindowClass;
}

std::vector<unsigned long> topLevels(::Display* display) { return children(display, DefaultRootWindow(display)); }

std::vector<unsigned long> appTopLevels(::Display* display) {
  std::vector<unsigned long> found;
  for (auto window : topLevels(display))
    if (isAppTopLevel(display, window)) found.push_back(window);
  return found;
}

}  // namespace vistrelo
