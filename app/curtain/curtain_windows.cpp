#include "app/curtain/curtain_windows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>


namespace vistrelo {

QList<QRect> screenFrames() {
  QList<QRect> frames;
  for (const auto* screen : QGuiApplication::screens()) frames.append(screen->geometry());
  return frames;
}

CurtainWindows::CurtainWindows()
    : watch_(std::make_unique<FrameWatch>([this](WId framed) {
        for (const auto& window : windows_) {
          if (window->isVisible() && window->winId() == framed) {
            passInputThroughFrame(framed);
            keepDocksAbove(framed);  // now that the window manager stacks it
          }
        }
      })) {
  QCoreApplication::instance()->installNativeEventFilter(watch_.get());
}

CurtainWindows::~CurtainWindows() { QCoreApplication::instance()->removeNativeEventFilter(watch_.get()); }

void CurtainWindows::build() {
  windows_.clear();
  frames_ = screenFrames();
  for (const auto& frame : frames_) {
    auto window = std::make_unique<CurtainView>(frame);
    prepareCurtainWindow(window->winId());
    window->setGeometry(frame);
    windows_.push_back(std::move(window));
  }
}

void CurtainWindows::show() {
  if (frames_ != screenFrames()) build();
  for (const auto& window : windows_) {
    window->show();
    window->raise();
    keepDocksAbove(window->winId());
  }
}

void CurtainWindows::hide() {
  for (const auto& window : windows_) window->hide();
}

}  // namespace vistrelo
