#include "app/panel/tray.h"

#include <QGuiApplication>

#include "app/host/host.h"
#include "app/panel/panel.h"
#include "app/widgets/look.h"
#include "app/widgets/symbols.h"

namespace vistrelo {

Tray::Tray(Host& host, Panel& panel, QObject* parent) : QObject(parent), host_(host), panel_(panel) {
  // Closing the panel's window, or having no window at all, must not end the app.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    panel_.showAsWindow();
    return;
  }
  icon_ = new QSystemTrayIcon(this);
  icon_->setToolTip(QStringLiteral("Vistrelo"));
  // Some trays only ever show the menu, so it offers everything the icon's click does.
  connect(menu_.addAction(QObject::tr("Open Vistrelo")), &QAction::triggered, this, &Tray::openPanel);
  menu_.addSeparator();
  connect(menu_.addAction(QObject::tr("Restart")), &QAction::triggered, &host_, &Host::restart);
  connect(menu_.addAction(QObject::tr("Quit Vistrelo")), &QAction::triggered, &host_, &Host::quit);
  icon_->setContextMenu(&menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) openPanel();
  });
  connect(&host_, &Host::missScreenChanged, this, &Tray::refreshIcon);
  connect(&host_, &Host::missInputChanged, this, &Tray::refreshIcon);
  refreshIcon();
  icon_->show();
}

void Tray::openPanel() {
  if (icon_) panel_.popUp(icon_->geometry());
  else panel_.showAsWindow();
}

void Tray::refreshIcon() {
  const bool missing = host_.missScreen() || host_.missInput();
  icon_->setIcon(missing ? symbolIcon(Symbol::Warning, tint(Tint::Orange, QPalette())) : symbolIcon(Symbol::App));
}

}  // namespace vistrelo
