#pragma once
// The app's face on the desktop: a tray icon that opens the panel, or, where the desktop has no
// tray (GNOME Shell without an AppIndicator extension), the panel as an ordinary window.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace vistrelo {

class Host;
class Panel;

class Tray : public QObject {
 public:
  /// Shows the icon, or the panel at once when there is no tray to put an icon in.
  Tray(Host& host, Panel& panel, QObject* parent = nullptr);
  /// Brings the panel up, as the icon does; for a second start of the app from its desktop entry.
  void openPanel();
  [[nodiscard]] bool hasIcon() const { return icon_ != nullptr; }
  [[nodiscard]] QSystemTrayIcon* icon() const { return icon_; }

 private:
  void refreshIcon();

  Host& host_;
  Panel& panel_;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu menu_;
};

}  // namespace vistrelo
