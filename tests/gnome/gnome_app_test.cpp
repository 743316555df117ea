// The tray app in a headless GNOME session, started as the app starts: Qt on the session's
// XWayland, the platform GNOME's, the real server as Host's child. The panel reports the rights
// the server's back end reports (the compositor's, never XWayland's), opens as a window since the
// shell has no tray, comes back at a second start of the app, and pairing shows the prompt.
// Screenshots of both, and the screen as the server streams it, go to the screenshot folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QApplication>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include "app/curtain/curtain_windows.h"
#include "app/host/host.h"
#include "app/main/session_platform.h"
#include "app/main/system_services.h"
#include "app/panel/panel.h"
#include "app/panel/single_instance.h"
#include "app/panel/tray.h"
#include "app/prompt/gazetteer.h"
#include "app/prompt/map_view.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "base/x11/permissions.h"
#include "server/main/session_backend.h"
#include "tests/app/support/tile_server.h"
#include "tests/app/support/ui.h"
#include "tests/support/temp_folder.h"
#include "tests/system/harness.h"

namespace vistrelo {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using test::Theme;

struct RightsCase {
  const char* name;
  bool busReachable;  // else the session bus address names nothing: no compositor answers
};

void PrintTo(const RightsCase& c, std::ostream* out) { *out << c.name; }

class GnomeRights : public ::testing::TestWithParam<RightsCase> {};

// XWayland grants X programs input whatever the compositor allows (and its root window shows no
// Wayland window), so the app must ask the compositor, as the server's back end does.
TEST_P(GnomeRights, TheAppReportsWhatTheServersBackEndReports) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "the app runs on XWayland";
  EXPECT_TRUE(checkPermissions().input) << "XWayland's XTEST, which reaches X programs alone";
  const std::string bus = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!GetParam().busReachable) setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  const auto server = sessionBackend(processEnvironment).permissions();
  const auto app = systemServices(sessionPlatform(processEnvironment)).checkPermissions();
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  EXPECT_EQ(server.screen.has_value(), GetParam().busReachable);
  EXPECT_EQ(server.input.has_value(), GetParam().busReachable);
  EXPECT_EQ(app.screen, server.screen) << "the same answer, the cause included";
  EXPECT_EQ(app.input, server.input);
}

INSTANTIATE_TEST_SUITE_P(Session, GnomeRights,
                         ::testing::Values(RightsCase{"CompositorAnswers", true}, RightsCase{"NoCompositor", false}),
                         [](const auto& row) { return std::string(row.param.name); });

/// A HOME of the test's with the settings and the server's data in it, made before the app.
struct TestHome {
  TestHome() {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  }
  test::TempFolder home;
};

/// The app as app/main assembles it, in this process, with the real server on a free port.
class GnomeApp : protected TestHome, public ::testing::Test {
 protected:

  HostServices services() const {
    auto all = systemServices(platform);
    all.findServer = [] { return QStringLiteral(VISTRELO_SERVER); };
    all.settings->setValue("port", port);
    all.curtain = curtain;
    return all;
  }

  /// Until the server listens and the panel says so.
  bool running() {
    return test::waitUntil([&] { return panel.statusText().startsWith(QStringLiteral("Running on")); },
                           std::chrono::seconds(60));
  }

  /// The window as it shows, in both themes, with every text whole.
  void screenshots(QWidget& window, const QString& name) {
    for (Theme theme : {Theme::Light, Theme::Dark}) {
      test::useTheme(theme);
      // The rows are laid out again for the new palette's colours and sizes.
      test::waitUntil([&] { return test::clippedTexts(window).isEmpty(); }, std::chrono::seconds(2));
      test::writeScreenshot(window, name, theme);
      EXPECT_THAT(test::clippedTexts(window), IsEmpty()) << name.toStdString();
    }
    test::useTheme(Theme::Light);
  }

  /// A phone of its own (its token in a folder of its own) asking the app's server to pair.
  void startPairing(QProcess& phone, const char* name) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / name).string()));
    phone.setProcessEnvironment(environment);
    phone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    phone.start(QStringLiteral(VISTRELO_PHONE), {QStringLiteral("pair"), server(), QStringLiteral("--name"),
                                                 QString::fromLatin1(name), QStringLiteral("--loc"), QStringLiteral("48.2,16.37")});
  }

  [[nodiscard]] QString server() const { return QStringLiteral("127.0.0.1:") + QString::number(port); }

  std::uint16_t port = test::freePort();
  test::TileServer tileServer;
  Platform platform = sessionPlatform(processEnvironment);
  std::shared_ptr<CurtainWindows> curtain = std::make_shared<CurtainWindows>(*platform.stacking);
  Host host{services()};
  TileLoader tiles{{tileServer.pattern(), QStringLiteral("© Test Tiles")}, QString::fromStdString((home.path() / "tiles").string())};
  PairPrompt prompt{host, *platform.stacking, tiles, gazetteer()};
  Panel panel{host, prompt};
};

TEST_F(GnomeApp, ThePanelOpensAsAWindowAndASecondStartBringsItBack) {
  SingleInstance instance(instanceFiles());
  ASSERT_EQ(instance.claim(), SingleInstance::Start::First);
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "GNOME Shell has no tray by itself";
  Tray tray(host, panel);
  instance.onOpen([&tray] { tray.openPanel(); });
  EXPECT_FALSE(tray.hasIcon());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
  EXPECT_FALSE(panel.poppedUp());
  ASSERT_TRUE(running()) << panel.statusText().toStdString();
  EXPECT_FALSE(host.missScreen());
  EXPECT_FALSE(host.missInput());
  EXPECT_EQ(panel.dot(), Tint::Green);
  EXPECT_THAT(test::labelTexts(panel), Not(Contains(QStringLiteral("Missing"))));
  screenshots(panel, QStringLiteral("gnome-panel"));

  panel.close();
  ASSERT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }));
  QProcess second;
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(QStringLiteral(VISTRELO_APP), {});
  EXPECT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
  EXPECT_EQ(second.exitCode(), 0) << "the second start hands over and ends";
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
}

TEST_F(GnomeApp, PairingShowsThePromptAndThePhoneThenSeesTheDesktop) {
  panel.showAsWindow();
  ASSERT_TRUE(running()) << panel.statusText().toStdString();
  QProcess phone;
  startPairing(phone, "Test Phone");
  ASSERT_TRUE(test::waitUntil([&] { return prompt.card() != nullptr; }, std::chrono::seconds(60)))
      << phone.readAll().toStdString() << host.status().toStdString();
  PairCard* card = prompt.card();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(card, 20000));
  EXPECT_TRUE(test::waitUntil([&] { return card->sourceText().startsWith(QStringLiteral("Test Phone \u00b7 near Vienna \u00b7 ")); }));
  EXPECT_TRUE(test::waitUntil([&] { return card->map()->tilesShown() == card->map()->tilesWanted(); }));
  screenshots(*card, QStringLiteral("gnome-prompt"));
  // What mutter made of the prompt's X window: above the others, out of the task bar and the
  // overview, never given the keyboard.
  const auto properties = test::runCommand({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(card->winId()),
                                            QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_HINTS")});
  ASSERT_TRUE(properties);
  EXPECT_THAT(*properties, HasSubstr("_NET_WM_STATE_ABOVE"));
  EXPECT_THAT(*properties, HasSubstr("_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_THAT(*properties, HasSubstr("Client accepts input or input focus: False"));
  const QString code = card->codeText().remove(QLatin1Char(' '));
  ASSERT_EQ(code.size(), 6);
  phone.write(code.toLatin1() + "\n");
  phone.closeWriteChannel();
  ASSERT_TRUE(test::waitUntil([&] { return phone.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
  ASSERT_EQ(phone.exitCode(), 0) << phone.readAll().toStdString();
  ASSERT_TRUE(test::waitUntil([&] { return host.devices().size() == 1; }));

  // The desktop as the paired phone sees it, with the panel on it and the prompt gone.
  ASSERT_TRUE(test::waitUntil([&] { return prompt.card() == nullptr; }));
  const QString scale = QString::number(qApp->devicePixelRatio());
  const QString snapshot = QStringLiteral(VISTRELO_SCREENSHOTS "/gnome-stream-") + scale + QStringLiteral("x.jpg");
  QProcess look;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "Test Phone").string()));
  look.setProcessEnvironment(environment);
  look.start(QStringLiteral(VISTRELO_PHONE), {QStringLiteral("snapshot"), server(), snapshot});
  ASSERT_TRUE(test::waitUntil([&] { return look.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
  EXPECT_EQ(look.exitCode(), 0) << look.readAllStandardError().toStdString();
  EXPECT_EQ(QImage(snapshot).width(), 1600) << "the whole monitor, at most 1600 pixels wide";
}

TEST_F(GnomeApp, AScreenReaderReadsThePanel) {
  panel.showAsWindow();
  ASSERT_TRUE(running()) << panel.statusText().toStdString();
  const QStringList tree = test::accessibleTree();
  EXPECT_THAT(tree, Contains(QStringLiteral("label|") + panel.statusText()));
  EXPECT_THAT(tree, Contains(QStringLiteral("push button|Pair new iPhone\u2026")));
  EXPECT_THAT(tree, Contains(QStringLiteral("label|Screen capture")));
  EXPECT_THAT(tree, Contains(QStringLiteral("image|Granted")));
}

}  // namespace
}  // namespace vistrelo

// Qt starts on the platform the app asks for in this session, with its accessibility on for the
// screen reader's test.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (const auto platform = vistrelo::qtPlatformFor(vistrelo::processEnvironment))
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  QApplication::setOrganizationName(QStringLiteral("Vistrelo"));
  QApplication::setApplicationName(QStringLiteral("Vistrelo"));
  QApplication app(argc, argv);
  qunsetenv("QT_QPA_PLATFORM");
  return RUN_ALL_TESTS();
}
