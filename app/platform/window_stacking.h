#pragma once
// Where the app's own windows stand among the desktop's windows: the curtain above every normal
// window but below the docks, so the tray stays visible over it, and the pairing prompt above
// the other windows and out of task bars. The window manager decides the rest.

#include <QtGui/qwindowdefs.h>

#include <functional>
#include <memory>

namespace vistrelo {

/// Tells of the app's windows being mapped while it lives.
class MapWatch {
 public:
  virtual ~MapWatch() = default;
};

class WindowStacking {
 public:
  virtual ~WindowStacking() = default;
  /// Before the window is first mapped: on every desktop, above normal windows, out of task bars.
  virtual void prepare(WId window) = 0;
  /// Once mapped: its frame letting clicks through, the window below the docks.
  virtual void settle(WId window) = 0;
  /// In front of the normal windows but below the docks; whether there was a dock to keep above.
  virtual bool keepBelowDocks(WId window) = 0;
  /// Calls `mapped` for every window of the app that the window manager has framed and mapped;
  /// doing anything to the frame earlier may be undone by the window manager's own setup.
  [[nodiscard]] virtual std::unique_ptr<MapWatch> watchMapped(std::function<void(WId)> mapped) = 0;
};

}  // namespace vistrelo
