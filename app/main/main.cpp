// The tray app: one Host that supervises the server, its icon in the system tray with the panel,
// and the pairing prompt.

#include <cstdio>
#include <string_view>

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

namespace {

constexpr const char* help =
    "Usage: vistrelo [--help | --version]\n"
    "\n"
    "Lets a paired phone see and control this computer. Vistrelo shows an icon in the system tray\n"
    "and runs vistrelo-server, which serves the screen to the phones, starting it again a second\n"
    "after it ends (and up to a minute later while it keeps failing at its start); the server ends\n"
    "with the app. The icon's panel shows the server's state and the paired phones, pairs a new\n"
    "phone with a six-digit code and holds the options. Started while it runs, Vistrelo opens the\n"
    "panel of the one already running.\n"
    "\n"
    "Files:\n"
    "  ~/.config/Vistrelo/Vistrelo.conf         the options\n"
    "  ~/.config/autostart/vistrelo.desktop     present while \"Start at login\" is on\n"
    "  ~/.local/share/vistrelo                  the server's identity and the paired phones\n"
    "  ~/.local/state/vistrelo/vistrelo.log     the server's status lines (.1: the older ones)\n"
    "  ~/.cache/vistrelo                        map tiles of the pairing prompt, kept 30 days\n"
    "  $XDG_RUNTIME_DIR/vistrelo-DISPLAY.lock   one app per display (in ~/.cache/vistrelo when unset)\n"
    "  XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_CACHE_HOME move them.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY    the X display to show on and to serve; on GNOME on Wayland the app shows on\n"
    "             XWayland's display and the server serves the compositor's screen\n"
    "  The server's own variables (see vistrelo-server --help) are passed on to it.\n";

// Answered before Qt starts, so they need no display: the manual page is made from them.
int answerInformation(std::string_view argument) {
  if (argument == "--version") {
    std::puts("vistrelo " VISTRELO_VERSION);
    return 0;
  }
  std::fputs(help, stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "--version")) {
    return answerInformation(argv[1]);
  }
  // The application name is also every window's X11 class, by which the server's capture
  // leaves the app's windows out of the stream.
  QApplication::setOrganizationName(QStringLiteral("Vistrelo"));
  QApplication::setApplicationName(QStringLiteral("Vistrelo"));
  // Asked of Qt for this process alone: the programs the app opens choose for themselves.
  const auto qtPlatform = vistrelo::qtPlatformFor(vistrelo::processEnvironment);
  if (qtPlatform) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*qtPlatform));
  QApplication app(argc, argv);
  if (qtPlatform) qunsetenv("QT_QPA_PLATFORM");
  // Every text of the windows goes through Qt's translator (QObject::tr), so a translation
  // installed here reaches them all; the app ships English alone for now. Pairing times follow
  // the user's language already, through ICU.
  app.setQuitOnLastWindowClosed(false);
  // Before anything else, so that of two starts at the same moment only one starts a server.
  vistrelo::SingleInstance instance(vistrelo::instanceFiles());
  switch (instance.claim()) {
    case vistrelo::SingleInstance::Start::First:
      break;
    case vistrelo::SingleInstance::Start::HandedOver:
      return 0;  // the running app opens its panel
    case vistrelo::SingleInstance::Start::Unanswered:
      qCritical("Vistrelo is running already but did not answer; it was not started again.");
      return 1;
  }
  if (!instance.listenError().isEmpty())
    qWarning("Vistrelo: a later start cannot open this one's panel: %s", qPrintable(instance.listenError()));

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
  instance.onOpen([&tray] { tray.openPanel(); });
  return app.exec();
}
