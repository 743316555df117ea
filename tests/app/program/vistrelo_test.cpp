// The built tray app as a person starts it: its icon in a real tray, the server as its child,
// the warning icon while a permission is missing, SIGTERM ending both, and the server ending
// with an app that was killed.

#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTcpServer>

#include "tests/app/support/qt_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/system/harness.h"

// Last: it brings Xlib, whose macros (None, Status) collide with names in the headers above.
#include "tests/app/support/desktop.h"

namespace vistrelo::test {
namespace {

// The tray's corner of that display, four times enlarged and saved for a look.
QImage trayCorner(const QString& display, const QString& name) {
  const QString file = QStringLiteral(VISTRELO_SCREENSHOTS "/") + name + QStringLiteral(".png");
  QDir().mkpath(QStringLiteral(VISTRELO_SCREENSHOTS));
  QProcess::execute("import", {"-display", display, "-window", "root", file});
  const QImage corner = QImage(file).copy(1160, 0, 120, 28);
  corner.scaled(corner.size() * 4).save(file);
  return corner;
}

// Whether some pixel of the picture passes the test.
bool anyPixel(const QImage& picture, const std::function<bool(QColor)>& test) {
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (test(picture.pixelColor(x, y))) return true;
    }
  }
  return false;
}

// Gone, or a zombie that no longer runs and holds no socket, whoever reaps it.
bool ended(qint64 pid) {
  const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const auto state = stat->find(") ");
  return state != std::string::npos && stat->at(state + 2) == 'Z';
}

bool portFree(std::uint16_t port) { return QTcpServer().listen(QHostAddress::Any, port); }

bool blue(QColor c) { return c.blue() > 150 && c.red() < 90; }             // the icon's binoculars
bool orange(QColor c) { return c.red() > 200 && c.green() > 110 && c.blue() < 90; }  // a warning sign

class VistreloApp : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QProcess* process : {&app, &other}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      process->waitForFinished();
    }
  }

  void startApp(const std::string& display, QProcess& process) {
    std::filesystem::create_directories(home.path() / ".config/Vistrelo");
    putFile(home.path() / ".config/Vistrelo/Vistrelo.conf", "[General]\nport=" + std::to_string(port) + "\n");
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("DISPLAY", QString::fromStdString(display));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"}) {
      environment.remove(variable);
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(VISTRELO_APP, {});
    ASSERT_TRUE(process.waitForStarted());
  }
  void startApp(const std::string& display) { startApp(display, app); }

  [[nodiscard]] std::string log() const {
    return readFile(home.path() / ".local/state/vistrelo/vistrelo.log").value_or("");
  }

  // The server: the app's one child.
  [[nodiscard]] qint64 serverPid() const { return serverPid(app); }
  [[nodiscard]] static qint64 serverPid(const QProcess& process) {
    const auto pid = std::to_string(process.processId());
    const auto children = readFile("/proc/" + pid + "/task/" + pid + "/children").value_or("");
    return children.empty() ? 0 : std::stoll(children);
  }

  TempFolder home;
  std::uint16_t port = freePort();
  QProcess app;
  QProcess other;  // a second start
};

TEST_F(VistreloApp, ShowsItsIconInTheTrayAndSupervisesTheServer) {
  startApp(qgetenv("DISPLAY").toStdString());
  ASSERT_TRUE(waitUntil([&] { return log().find(":" + std::to_string(port) + "\n") != std::string::npos; }, std::chrono::seconds(20)))
      << log();
  QImage corner;
  EXPECT_TRUE(waitUntil([&] {
    corner = trayCorner(qEnvironmentVariable("DISPLAY"), "tray-icon");
    return anyPixel(corner, blue);
  }));
  EXPECT_FALSE(anyPixel(corner, orange));
}

TEST_F(VistreloApp, AMissingPermissionShowsTheWarningIcon) {
  Desktop withoutInput({"-extension", "XTEST"});
  ASSERT_FALSE(withoutInput.display().empty());
  ASSERT_TRUE(withoutInput.furnish());
  startApp(withoutInput.display());
  EXPECT_TRUE(waitUntil([&] { return anyPixel(trayCorner(QString::fromStdString(withoutInput.display()), "tray-warning"), orange); },
                        std::chrono::seconds(20)));
  app.terminate();  // while its X server is still there
  app.waitForFinished();
}

TEST_F(VistreloApp, SigtermEndsTheAppAndItsServer) {
  startApp(qgetenv("DISPLAY").toStdString());
  ASSERT_TRUE(waitUntil([&] { return log().find("https://") != std::string::npos; }, std::chrono::seconds(20)));
  const auto server = serverPid();
  ASSERT_NE(server, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
  ASSERT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(server))) << "the server outlived the app";
}

TEST_F(VistreloApp, AKilledAppLeavesNoServerServing) {
  startApp(qgetenv("DISPLAY").toStdString());
  ASSERT_TRUE(waitUntil([&] { return log().find(":" + std::to_string(port) + "\n") != std::string::npos; }, std::chrono::seconds(20)))
      << log();
  const auto server = serverPid();
  ASSERT_NE(server, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGKILL), 0);
  ASSERT_TRUE(app.waitForFinished(10000));
  const bool serverEnded = waitUntil([&] { return ended(server); });
  if (!serverEnded) (void)::kill(static_cast<pid_t>(server), SIGKILL);  // no orphan for the tests after this one
  EXPECT_TRUE(serverEnded) << "the server went on serving without its app";
  EXPECT_TRUE(waitUntil([&] { return portFree(port); }));
}

TEST_F(VistreloApp, OfTwoStartsAtTheSameMomentOneRunsWithOneServer) {
  const std::string display = qgetenv("DISPLAY").toStdString();
  startApp(display, app);
  startApp(display, other);
  // The later of the two hands over to the earlier and ends; which is which is the lock's call.
  ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning; },
                        std::chrono::seconds(20)));
  QProcess& ended = app.state() == QProcess::NotRunning ? app : other;
  QProcess& running = &ended == &app ? other : app;
  EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(ended.exitCode(), 0);
  ASSERT_TRUE(waitUntil([&] { return log().find(":" + std::to_string(port) + "\n") != std::string::npos; }, std::chrono::seconds(20)))
      << log();
  EXPECT_EQ(running.state(), QProcess::Running);
  EXPECT_NE(serverPid(running), 0);
  // Every server start writes its data folder line: one start, and no second server failing on the port.
  const std::string lines = log();
  EXPECT_EQ(lines.find("Data folder: "), lines.rfind("Data folder: ")) << lines;
  EXPECT_EQ(lines.find("not usable"), std::string::npos) << lines;
}

}  // namespace
}  // namespace vistrelo::test
