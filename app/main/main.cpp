// The tray app: one Host that supervises the server, its icon in the system tray with the panel,
// and the pairing prompt.

#include <QApplication>

#include "app/curtain/curtain_windows.h"
#include "app/host/host.h"
#include "app/main/session_platform.h"
#include "app/main/system_services.h"
#include "app/panel/panel.h"
#include "app/panel/single_instance.h"
#include "app/panel/tray.h"
#include "app/prompt/gazetteer.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "app/system/quit_signals.h"

int main(int argc, char** argv) {
  // The application name is also every window's X11 class, by which the server's capture
  // leaves the app's windows out of the stream.
  QApplication::setOrganizationName(QStringLiteral("Vistrelo"));
  QApplication::setApplicationName(QStringLiteral("Vistrelo"));
  QApplication app(argc, argv);
  // Every text of the windows goes through Qt's translator (QObject::tr), so a translation
  // installed here reaches them all; the app ships English alone for now. Pairing times follow
  // the user's language already, through ICU.
  app.setQuitOnLastWindowClosed(false);
  if (vistrelo::SingleInstance::handOver()) return 0;  // the running app opens its panel

  // Chosen by the session, as the server chooses its back end, so both see the same desktop.
  const auto platform = vistrelo::sessionPlatform(vistrelo::processEnvironment);
  auto services = vistrelo::systemServices(platform);
  services.curtain = std::make_shared<vistrelo::CurtainWindows>(*platform.stacking);
  vistrelo::Host host(std::move(services));
  vistrelo::quitOnSignals(&host, [&host] { host.quit(); });

  vistrelo::TileLoader tiles(vistrelo::tileServer(), vistrelo::tileCacheFolder());
  vistrelo::PairPrompt prompt(host, *platform.stacking, tiles, vistrelo::gazetteer());
  vistrelo::Panel panel(host, prompt);
  vistrelo::Tray tray(host, panel);
  vistrelo::SingleInstance instance([&tray] { tray.openPanel(); });
  return app.exec();
}
