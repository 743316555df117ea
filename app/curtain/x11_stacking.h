#pragma once
// Where the curtain stands among the desktop's windows. Window managers that follow EWMH keep
// docks (the panel with the tray) and "above" windows in one layer, ordered by who was raised
// last; the curtain asks to be above every normal window but below the docks, so the tray
// stays visible over it. Elsewhere than on X11 these do nothing.

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <functional>

namespace vistrelo {

/// Before the window is first mapped: on every desktop, in the above layer, kept out of task
/// bars and pagers.
void prepareCurtainWindow(WId window);

/// After it is mapped: restacked just below the lowest dock, if there is one.
void keepDocksAbove(WId window);

/// After the window manager put it in a frame: the frame lets clicks through as the window does.
/// Window managers such as openbox give the frame no share of the window's input shape, so
/// without this the frame would take the clicks that should reach the windows below.
void passInputThroughFrame(WId window);

/// Tells of every window of the app that the window manager has framed and mapped.
class FrameWatch : public QAbstractNativeEventFilter {
 public:
  explicit FrameWatch(std::function<void(WId)> framed) : framed_(std::move(framed)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  std::function<void(WId)> framed_;
};

}  // namespace vistrelo
