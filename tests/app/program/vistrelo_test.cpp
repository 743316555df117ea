// The built tray app as a person starts it: its icon in a real tray, the server as its child,
// the warning icon while a permission is missing, SIGTERM ending both, in a desktop session and
// in the sessions a container, a new machine or a remote login give it, and the server ending
// with an app that was killed.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <vector>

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

bool blue(QColor c) { return c.blue() > 150 && c.red() < 90; }             // the icon's binoculars
bool orange(QColor c) { return c.red() > 200 && c.green() > 110 && c.blue() < 90; }  // a warning sign

// Gone, or a zombie that no longer runs and holds no socket, whoever reaps it.
bool ended(qint64 pid) {
  const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const auto state = stat->find(") ");
  return state != std::string::npos && stat->at(state + 2) == 'Z';
}

bool portFree(std::uint16_t port) { return QTcpServer().listen(QHostAddress::Any, port); }

// How the session the app is started in falls short of a full desktop session.
struct Session {
  const char* name;
  std::vector<const char*> unset;  // variables it does not have
  bool homeExists = true;          // whether HOME names a folder yet
};

// The tests' own session bus stands for the desktop's. Without one and without a runtime folder
// libdbus tries to autolaunch a bus through dbus-launch, which a minimal system lacks.
const Session sessionKinds[] = {
    {.name = "DesktopSession"},
    {.name = "NoSessionBus", .unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}},
    {.name = "NoRuntimeFolder", .unset = {"XDG_RUNTIME_DIR"}},
    {.name = "HomeNotMadeYet", .homeExists = false},
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class VistreloApp : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QProcess* process : {&app, &other}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      process->waitForFinished();
    }
  }

  // The settings and the log live beside HOME, so they are there whatever becomes of HOME; the
  // server's data goes under HOME.
  void startApp(const std::string& display, QProcess& process, const Session& session = sessionKinds[0]) {
    std::filesystem::create_directories(root.path() / "config/Vistrelo");
    putFile(root.path() / "config/Vistrelo/Vistrelo.conf", "[General]\nport=" + std::to_string(port) + "\n");
    if (session.homeExists) std::filesystem::create_directories(home);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("DISPLAY", QString::fromStdString(display));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((root.path() / "config").string()));
    environment.insert("XDG_STATE_HOME", QString::fromStdString((root.path() / "state").string()));
    environment.remove("XDG_DATA_HOME");
    environment.remove("XDG_CACHE_HOME");
    for (const char* variable : session.unset) environment.remove(variable);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(VISTRELO_APP, {});
    ASSERT_TRUE(process.waitForStarted());
  }
  void startApp(const std::string& display, const Session& session = sessionKinds[0]) { startApp(display, app, session); }

  [[nodiscard]] std::string log() const {
    return readFile(root.path() / "state/vistrelo/vistrelo.log").value_or("");
  }

  // The server: the app's one child.
  [[nodiscard]] qint64 serverPid() const { return serverPid(app); }
  [[nodiscard]] static qint64 serverPid(const QProcess& process) {
    const auto pid = std::to_string(process.processId());
    const auto children = readFile("/proc/" + pid + "/task/" + pid + "/children").value_or("");
    return children.empty() ? 0 : std::stoll(children);
  }

  TempFolder root;
  std::filesystem::path home = root.path() / "home";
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

class AppSession : public VistreloApp, public ::testing::WithParamInterface<Session> {};

// Exit code 0 also says that the sanitizer build found no leak.
TEST_P(AppSession, SigtermEndsTheAppAndItsServer) {
  startApp(qgetenv("DISPLAY").toStdString(), GetParam());
  ASSERT_TRUE(waitUntil([&] { return log().find("https://") != std::string::npos; }, std::chrono::seconds(20))) << log();
  EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/vistrelo"));
  const auto server = serverPid();
  ASSERT_NE(server, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
  ASSERT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(server))) << "the server outlived the app";
}

// A HOME that can never be a folder, as a system account's or a mistyped one: the server says
// which folder and why, where the app's log shows it, and the app still ends cleanly.
TEST_F(VistreloApp, AnUnusableHomeIsNamedInTheError) {
  putFile(root.path() / "plain", "a file, not a folder");
  home = root.path() / "plain/home";
  startApp(qgetenv("DISPLAY").toStdString(), {.name = "UnusableHome", .homeExists = false});
  const std::string error = "Error: data folder " + (home / ".local/share/vistrelo").string() +
                            " not usable\nCause: cannot make " + home.string() + ": Not a directory;";
  EXPECT_TRUE(waitUntil([&] { return log().find(error) != std::string::npos; }, std::chrono::seconds(20))) << log();
  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
  ASSERT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, AppSession, ::testing::ValuesIn(sessionKinds),
                         [](const ::testing::TestParamInfo<Session>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vistrelo::test
