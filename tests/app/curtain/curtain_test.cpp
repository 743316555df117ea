// The privacy curtain end to end: the built server streams, a phone asks for the curtain, the
// computer's screen goes black while the phone's picture still shows the desktop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWidget>
#include <QImage>
#include <QProcess>

#include <nlohmann/json.hpp>

#include "app/curtain/curtain_windows.h"
#include "app/host/host.h"
#include "app/panel/panel.h"
#include "app/panel/tray.h"
#include "app/platform/x11/x11_stacking.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "base/crypto.h"
#include "tests/app/support/fake_services.h"
#include "tests/app/support/qt_wait.h"
#include "tests/app/support/tray_program.h"
#include "tests/system/harness.h"

namespace vistrelo::test {
namespace {

const std::string token = "curtain-token";
const QColor desktop(0x20, 0x60, 0xc0);

// Screenshots of each run apart: by the tray when it is not the usual one, and by the scale.
QString shotSuffix() {
  const auto scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  const auto tray = trayProgram() == TrayProgram::tint2 ? QStringLiteral("-in-tint2") : QString();
  return tray + (scale.isEmpty() ? QString() : QStringLiteral("-at-") + scale + QStringLiteral("x"));
}

// The X screen as the person at the computer sees it, saved for a look as well.
QImage screenshot(const QString& name) {
  const QString file = QStringLiteral(VISTRELO_SCREENSHOTS "/") + name + shotSuffix() + QStringLiteral(".png");
  QDir().mkpath(QStringLiteral(VISTRELO_SCREENSHOTS));
  QProcess::execute(QStringLiteral("import"), {"-window", "root", file});
  return QImage(file);
}

// The tray icon's own window, as Qt makes it on X11 where no status notifier host runs.
WId trayIconWindow() {
  for (auto* widget : QApplication::topLevelWidgets())
    if (QByteArrayView(widget->metaObject()->className()) == "QSystemTrayIconSys") return widget->winId();
  return 0;
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

// Every whole JPEG in the stream's bytes so far, oldest first.
std::vector<QImage> pictures(const std::string& stream) {
  std::vector<QImage> found;
  for (auto start = stream.find("\xff\xd8"); start != std::string::npos; start = stream.find("\xff\xd8", start + 2)) {
    const auto end = stream.find("\xff\xd9", start);
    if (end == std::string::npos) break;
    found.push_back(QImage::fromData(QByteArray(stream.data() + start, static_cast<qsizetype>(end + 2 - start)), "JPEG"));
    start = end;
  }
  return found;
}

QImage lastPicture(const std::string& stream) {
  auto all = pictures(stream);
  return all.empty() ? QImage() : all.back();
}

const QColor red(0xe0, 0x40, 0x40);
const QPoint inBelow(250, 320);  // a point inside the other program's window, in pixels

// Another desktop program's window under the curtain (this test program run with --below).
class Below {
 public:
  Below() {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));  // its window where the test looks, at any scale
    process_.setProcessEnvironment(environment);
    process_.start(QCoreApplication::applicationFilePath(), {"--below"});
    waitUntil([&] { return lines().contains("shown"); });
  }
  ~Below() {
    process_.kill();
    process_.waitForFinished();
  }
  [[nodiscard]] QStringList lines() {
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    return output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

 private:
  QProcess process_;
  QString output_;
};

class Curtain : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    const auto folder = home.path() / ".local/share/vistrelo";
    std::filesystem::create_directories(folder);
    putFile(folder / "trusted.json", nlohmann::json{{tHash(token), "Phone"}}.dump());
    recorder->server = QStringLiteral(VISTRELO_SERVER);
    auto services = fakeServices(recorder, home.path());
    services.curtain = std::make_shared<CurtainWindows>(stacking);
    services.settings->setValue("port", port);
    host.emplace(std::move(services));
    ASSERT_TRUE(waitUntil([&] { return !host->address().isEmpty(); }, std::chrono::seconds(20)));
  }

  void askForCurtain(bool on) {
    TlsClient phone(port);
    const auto answer = phone.request("POST", "/input", {{"Authorization", "Bearer " + token}},
                                      nlohmann::json{{"t", "curtain"}, {"on", on}}.dump());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 204);
  }

  // Screenshots until the centre of the screen has that colour; the last one.
  QImage screenUntil(const QString& name, QColor colour) {
    QImage shot;
    waitUntil([&] {
      shot = screenshot(name);
      return !shot.isNull() && near(shot.pixelColor(shot.width() / 2, shot.height() / 5), colour);
    });
    return shot;
  }

  TempFolder home;
  X11Stacking stacking;
  std::uint16_t port = freePort();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::optional<Host> host;
};

TEST_F(Curtain, CoversTheScreenWhileThePhoneStillSeesTheDesktop) {
  // The app's icon in the tray, as the app shows it: the tray's panel holds a window of the app.
  TileLoader tiles{{QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), {}}, QString()};
  PairPrompt prompt{*host, stacking, tiles, {}};
  Panel panel{*host, prompt};
  Tray tray(*host, panel);
  ASSERT_TRUE(tray.hasIcon());
  ASSERT_TRUE(waitUntil([&] { return tray.icon()->geometry().topLeft() != QPoint(0, 0); }));
  // Docked: the icon's window lies in the tray's panel of 120 by 28 pixels at the top right.
  const auto* screen = QGuiApplication::primaryScreen();
  const int screenWidth = qRound(screen->geometry().width() * screen->devicePixelRatio());
  const QRect panelPlace(screenWidth - 120, 0, 120, 28);
  ASSERT_NE(trayIconWindow(), 0u);
  QRect holding;
  EXPECT_TRUE(waitUntil([&] {
    holding = topLevelHolding(qgetenv("DISPLAY").toStdString(), trayIconWindow());
    return holding == panelPlace;
  })) << "the icon is held by a window at " << holding.x() << "," << holding.y() << " of " << holding.width() << "x"
      << holding.height();
  Below below;
  ASSERT_TRUE(below.lines().contains("shown"));
  TlsClient viewer(port);
  ASSERT_TRUE(viewer.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + token}})));
  ASSERT_FALSE(viewer.readSome(12, std::chrono::seconds(5)).empty());

  askForCurtain(true);
  ASSERT_TRUE(waitUntil([&] { return host->curtainOn(); }));
  const auto covered = screenUntil("curtain-shown", Qt::black);
  ASSERT_FALSE(covered.isNull());
  EXPECT_TRUE(near(covered.pixelColor(covered.width() / 2, covered.height() / 5), Qt::black));
  EXPECT_TRUE(near(covered.pixelColor(inBelow.x(), inBelow.y()), Qt::black)) << "the window below is covered";
  // The tray, a dock at the top right, stays above the curtain.
  EXPECT_FALSE(near(covered.pixelColor(covered.width() - 60, 14), Qt::black)) << "the tray is covered";

  // The phone's picture leaves the app's windows out: it shows the other program's window.
  // The stream is in points, as the screen is (1x here: Xvfb has no dpi setting).
  QImage picture;
  std::string stream;
  waitUntil([&] {
    stream += viewer.readSome(1 << 20, std::chrono::milliseconds(300));
    picture = lastPicture(stream);
    return !picture.isNull() && near(picture.pixelColor(inBelow), red);
  });
  ASSERT_FALSE(picture.isNull());
  picture.save(QStringLiteral(VISTRELO_SCREENSHOTS "/curtain-stream") + shotSuffix() + QStringLiteral(".png"));
  EXPECT_TRUE(near(picture.pixelColor(inBelow), red));
  // Beneath it the desktop's background, never the curtain; and the tray's panel as the screen
  // shows it, since it stands above the curtain there.
  EXPECT_TRUE(near(picture.pixelColor(picture.width() / 2, picture.height() / 5), desktop));
  const QPoint inTray(covered.width() - 110, 14);
  EXPECT_FALSE(near(picture.pixelColor(inTray), Qt::black)) << "the tray's panel is left out";
  EXPECT_TRUE(near(picture.pixelColor(inTray), covered.pixelColor(inTray)));
  // Nor did any picture before it show the curtain, not even while it went up.
  for (const auto& shown : pictures(stream))
    EXPECT_FALSE(near(shown.pixelColor(shown.width() / 2, shown.height() / 5), Qt::black));

  // Clicks pass through the curtain to the window below.
  QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(inBelow.x()), QString::number(inBelow.y()), "click", "1"});
  EXPECT_TRUE(waitUntil([&] { return below.lines().contains("pressed"); }));

  askForCurtain(false);
  ASSERT_TRUE(waitUntil([&] { return !host->curtainOn(); }));
  const auto uncovered = screenUntil("curtain-hidden", desktop);
  EXPECT_TRUE(near(uncovered.pixelColor(uncovered.width() / 2, uncovered.height() / 5), desktop));
}

TEST_F(Curtain, ItsTextsHaveAccessibleNamesAndItsSymbolNone) {
  askForCurtain(true);
  ASSERT_TRUE(waitUntil([&] { return host->curtainOn(); }));
  screenUntil("curtain-accessible", Qt::black);
  // Qt registers with the accessibility bus in its own time, so ask until the app is there.
  QString lines;
  waitUntil([&] {
    QProcess tree;
    tree.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VISTRELO_SOURCE_DIR "/tests/app/support/atspi_tree.py"), "Vistrelo"});
    waitUntil([&] { return tree.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    lines = QString::fromUtf8(tree.readAllStandardOutput() + tree.readAllStandardError());
    return lines.contains("Remote session active");
  }, std::chrono::seconds(30));
  EXPECT_TRUE(lines.contains("|Vistrelo privacy curtain\n")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("label|Remote session active")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("label|Click the Vistrelo icon in the system tray to show the screen.")) << lines.toStdString();
  // The lock only decorates the title, so a screen reader passes over it.
  EXPECT_TRUE(lines.contains("image|\n")) << lines.toStdString();
}

// The curtain's windows, as the app holds them.
QList<QWidget*> curtainWindows() {
  QList<QWidget*> windows;
  for (auto* widget : QApplication::topLevelWidgets()) {
    if (widget->windowTitle() == "Vistrelo privacy curtain") windows << widget;
  }
  return windows;
}

TEST_F(Curtain, ShownAgainOnTheSameScreensItIsNotRebuilt) {
  askForCurtain(true);
  ASSERT_TRUE(waitUntil([&] { return host->curtainOn(); }));
  const auto built = curtainWindows();
  ASSERT_EQ(built.size(), QGuiApplication::screens().size());
  EXPECT_EQ(built[0]->geometry(), QGuiApplication::primaryScreen()->availableGeometry());
  askForCurtain(false);
  ASSERT_TRUE(waitUntil([&] { return !host->curtainOn(); }));
  askForCurtain(true);
  ASSERT_TRUE(waitUntil([&] { return host->curtainOn(); }));
  EXPECT_EQ(curtainWindows(), built);
  EXPECT_TRUE(built[0]->isVisible());
  askForCurtain(true);  // once more while it is up: brought to the front, below the tray still
  EXPECT_TRUE(waitUntil([&] {
    const auto shot = screenshot("curtain-shown-twice");
    return near(shot.pixelColor(shot.width() / 2, shot.height() / 5), Qt::black) &&
           !near(shot.pixelColor(shot.width() - 60, 14), Qt::black);
  })) << "the tray is covered";
  EXPECT_EQ(curtainWindows(), built);
}

TEST_F(Curtain, EveryServerStartTakesItAway) {
  askForCurtain(true);
  ASSERT_TRUE(waitUntil([&] { return host->curtainOn(); }));
  screenUntil("curtain-before-restart", Qt::black);
  host->restart();
  ASSERT_TRUE(waitUntil([&] { return !host->curtainOn(); }));
  const auto shot = screenUntil("curtain-after-restart", desktop);
  EXPECT_TRUE(near(shot.pixelColor(shot.width() / 2, shot.height() / 5), desktop));
}

}  // namespace
}  // namespace vistrelo::test
