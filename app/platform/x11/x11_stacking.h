#pragma once
// The curtain windows among the desktop's windows, on X11: Qt's X connection handed to the back
// end's window layers, and the moment the window manager has mapped a window. Elsewhere than on
// X11 these do nothing.

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <functional>

namespace vistrelo {

/// Before the window is first mapped: on every desktop, above normal windows, out of task bars.
void prepareCurtainWindow(WId window);

/// Once mapped: its frame letting clicks through, the window below the docks.
void settleCurtainWindow(WId window);

/// In front of the normal windows but below the docks; whether there was a dock to keep above.
bool keepCurtainBelowDocks(WId window);

/// Tells of every window of the app that the window manager has framed and mapped; doing
/// anything to the frame earlier may be undone by the window manager's own setup.
class FrameWatch : public QAbstractNativeEventFilter {
 public:
  explicit FrameWatch(std::function<void(WId)> mapped) : mapped_(std::move(mapped)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  std::function<void(WId)> mapped_;
};

}  // namespace vistrelo
