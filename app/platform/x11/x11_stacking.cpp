#include "app/platform/x11/x11_stacking.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include "app/platform/x11/window_layers.h"

namespace vistrelo {
namespace {

_XDisplay* xDisplay() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// Qt's own X events, looked at on their way to Qt.
class FrameWatch final : public MapWatch, public QAbstractNativeEventFilter {
 public:
  explicit FrameWatch(std::function<void(WId)> mapped) : mapped_(std::move(mapped)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~FrameWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) mapped_(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
    return false;  // Qt needs the event too
  }

 private:
  std::function<void(WId)> mapped_;
};

}  // namespace

void X11Stacking::prepare(WId window) {
  if (auto* display = xDisplay()) prepareCoveringWindow(display, window);
}

void X11Stacking::settle(WId window) {
  if (auto* display = xDisplay()) {
    passInputThroughFrame(display, window);
    keepDocksAbove(display, window);
  }
}

bool X11Stacking::keepBelowDocks(WId window) {
  auto* display = xDisplay();
  return display && keepDocksAbove(display, window);
}

std::unique_ptr<MapWatch> X11Stacking::watchMapped(std::function<void(WId)> mapped) {
  return std::make_unique<FrameWatch>(std::move(mapped));
}

}  // namespace vistrelo
