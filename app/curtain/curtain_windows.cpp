#include "app/curtain/curtain_windows.h"

#include <QGuiApplication>
#include <QScreen>

namespace vistrelo {

// The screen less the space that docks reserve: the panel with the tray stays uncovered, and
// the curtain is no window that fills its screen, which window managers such as openbox would
// lift above the docks as a fullscreen window.
QList<QRect> screenFrames() {
  QList<QRect> frames;
  for (const auto* screen : QGuiApplication::screens()) frames.append(screen->availableGeometry());
  return frames;
}

CurtainWindows::CurtainWindows(WindowStacking& stacking)
    : stacking_(stacking), watch_(stacking.watchMapped([this](WId mapped) {
        for (const auto& window : windows_) {
          if (window->isVisible() && window->winId() == mapped) stacking_.settle(mapped);
        }
      })) {}

void CurtainWindows::build() {
  windows_.clear();
  frames_ = screenFrames();
  const auto screens = QGuiApplication::screens();
  for (qsizetype index = 0; index < screens.size(); ++index) {
    const auto frame = frames_[index];
    auto window = std::make_unique<CurtainView>(frame);
    window->setScreen(screens[index]);  // a screen of its own X root needs its window made there
    (void)window->winId();              // made now, so that showing it costs nothing more
    window->setGeometry(frame);
    windows_.push_back(std::move(window));
  }
}

void CurtainWindows::show() {
  if (frames_ != screenFrames()) build();
  for (const auto& window : windows_) {
    const bool shown = window->isVisible();
    // Unmapping took the window's desktop and states away: they go back before it is mapped.
    if (!shown) stacking_.prepare(window->winId());
    window->show();
    // A plain raise of a window already up would race the window manager past the docks; a new
    // one is put below them once it is mapped.
    if (!shown || !stacking_.keepBelowDocks(window->winId())) window->raise();
  }
}

void CurtainWindows::hide() {
  for (const auto& window : windows_) window->hide();
}

}  // namespace vistrelo
