#include "app/curtain/curtain_windows.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/curtain/x11_stacking.h"

namespace vistrelo {

QList<QRect> screenFrames() {
  QList<QRect> frames;
  for (const auto* screen : QGuiApplication::screens()) frames.append(screen->geometry());
  return frames;
}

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
