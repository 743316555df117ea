#include "app/platform/x11/x11_stacking.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include "app/platform/x11/window_layers.h"

namespace vistrelo {
namespace {

_XDisplay* xDisplay() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

}  // namespace

void prepareCurtainWindow(WId window) {
  if (auto* display = xDisplay()) prepareCoveringWindow(display, window);
}

void settleCurtainWindow(WId window) {
  if (auto* display = xDisplay()) {
    passInputThroughFrame(display, window);
    keepDocksAbove(display, window);
  }
}

bool keepCurtainBelowDocks(WId window) {
  auto* display = xDisplay();
  return display && keepDocksAbove(display, window);
}

bool FrameWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) mapped_(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
  return false;  // Qt needs the event too
}

}  // namespace vistrelo
