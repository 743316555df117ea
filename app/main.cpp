// The tray app: one Host that supervises the server, and its icon in the system tray.

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/curtain/curtain_windows.h"
#include "app/host/host.h"
#include "app/system/quit_signals.h"
#include "app/system/system_services.h"

int main(int argc, char** argv) {
  // The application name is also every window's X11 class, by which the server's capture
  // leaves the app's windows out of the stream.
  QApplication::setOrganizationName(QStringLiteral("Vistrelo"));
  QApplication::setApplicationName(QStringLiteral("Vistrelo"));
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);

  auto services = vistrelo::systemServices();
  services.curtain = std::make_shared<vistrelo::CurtainWindows>();
  vistrelo::Host host(std::move(services));
  vistrelo::quitOnSignals(&host, [&host] { host.quit(); });

  const QIcon normal(QStringLiteral(":/icons/vistrelo.svg"));
  const QIcon warning = QIcon::fromTheme(QStringLiteral("dialog-warning"), QIcon(QStringLiteral(":/icons/warning.svg")));
  QSystemTrayIcon tray;
  tray.setToolTip(QStringLiteral("Vistrelo"));
  const auto showState = [&] { tray.setIcon(host.missScreen() || host.missAX() ? warning : normal); };
  QObject::connect(&host, &vistrelo::Host::missScreenChanged, &tray, showState);
  QObject::connect(&host, &vistrelo::Host::missAXChanged, &tray, showState);
  showState();

  QMenu menu;
  QObject::connect(menu.addAction(QStringLiteral("Restart")), &QAction::triggered, &host, &vistrelo::Host::restart);
  QObject::connect(menu.addAction(QStringLiteral("Quit Vistrelo")), &QAction::triggered, &host, &vistrelo::Host::quit);
  tray.setContextMenu(&menu);
  tray.show();
  return app.exec();
}
