// Host supervising the real built server: start, restart after every exit, waiting longer
// while it keeps failing at its start, the settings in the child's environment, the pairing
// signals, quitting.

#include <gtest/gtest.h>

#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include "app/host/host.h"
#include "app/system/port_user.h"
#include "base/read_file.h"
#include "tests/app/support/fake_services.h"
#include "tests/app/support/scripted_host.h"
#include "tests/app/support/qt_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/system/harness.h"

namespace vistrelo::test {
namespace {

// The running child's environment as the kernel holds it.
QStringList environmentOf(qint64 pid) {
  QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
  if (!environ.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(environ.readAll()).split(QLatin1Char('\0'), Qt::SkipEmptyParts);
}

class Supervision : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qunsetenv("DISPLAY");  // the server serves without a screen; this is about its process
    recorder->server = QStringLiteral(VISTRELO_SERVER);
  }

  void startHost(const std::function<void(HostServices&)>& adjust = {}) {
    auto services = fakeServices(recorder, home.path());
    services.settings->setValue("port", port);
    if (adjust) adjust(services);
    host.emplace(std::move(services));
  }

  [[nodiscard]] QProcess* child() const { return runningChild(*host); }

  // The process id of the running child, once there is one other than `not_`. With `serving`,
  // once it has printed its address, which also means it runs the server's program: until it
  // does, /proc shows the environment the test program started with.
  qint64 nextChild(qint64 not_ = 0, bool serving = false) {
    qint64 pid = 0;
    waitUntil([&] {
      pid = child() ? child()->processId() : 0;
      return pid != 0 && pid != not_ && (!serving || !host->address().isEmpty());
    });
    return pid;
  }

  TempFolder home;
  std::uint16_t port = freePort();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::optional<Host> host;
};

TEST_F(Supervision, TheServersFirstAddressBecomesHostsAddress) {
  startHost();
  EXPECT_EQ(host->status(), QString::fromUtf8("Starting\u2026"));
  ASSERT_TRUE(waitUntil([&] { return !host->address().isEmpty(); }));
  EXPECT_TRUE(host->address().endsWith(QStringLiteral(":%1").arg(port)));
  EXPECT_FALSE(host->failed());
}

TEST_F(Supervision, AKilledServerIsStartedAgainOneSecondLater) {
  startHost();
  const auto first = nextChild();
  ASSERT_NE(first, 0);
  ASSERT_TRUE(waitUntil([&] { return !host->address().isEmpty(); }));
  QElapsedTimer sinceKill;
  sinceKill.start();
  ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
  const auto second = nextChild(first);
  ASSERT_NE(second, 0);
  EXPECT_GE(sinceKill.elapsed(), 1000);
  EXPECT_TRUE(waitUntil([&] { return !host->address().isEmpty(); }));
}

TEST_F(Supervision, APortInUseNamesItsHolderAndIsTriedLessOftenUntilAskedAgain) {
  QTcpServer holder;  // this test program holds the server's port
  ASSERT_TRUE(holder.listen(QHostAddress::Any, port));
  startHost([](HostServices& services) { services.portUser = [](std::uint16_t p) { return portUser(p); }; });
  const QString self = QString::fromStdString(readFile("/proc/self/comm").value_or("")).trimmed();
  ASSERT_TRUE(waitUntil([&] { return host->failed() && host->status().startsWith("port"); }, std::chrono::seconds(20)))
      << host->status().toStdString();
  EXPECT_EQ(host->status(), QStringLiteral("port %1 is in use by %2").arg(port).arg(self));
  // The first failure waits a second as ever; the second waits two, which the panel tells.
  ASSERT_TRUE(waitUntil([&] { return host->backingOff(); }, std::chrono::seconds(20)));
  QElapsedTimer waiting;
  waiting.start();
  EXPECT_EQ(child(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return child() != nullptr; }));
  EXPECT_GE(waiting.elapsed(), 1900);
  // The third waits four: asked to, Host starts the server at once.
  ASSERT_TRUE(waitUntil([&] { return child() == nullptr && host->backingOff(); }, std::chrono::seconds(20)));
  QElapsedTimer asked;
  asked.start();
  host->restart();
  EXPECT_FALSE(host->backingOff());
  ASSERT_TRUE(waitUntil([&] { return child() != nullptr; }));
  EXPECT_LT(asked.elapsed(), 3000);
}

struct Switch {
  const char* name;
  std::function<void(Host&)> change;
  QStringList present, absent;
};

void PrintTo(const Switch& s, std::ostream* out) { *out << s.name; }

class SettingsReachTheServer : public Supervision, public ::testing::WithParamInterface<Switch> {};

TEST_P(SettingsReachTheServer, ThroughTheEnvironmentOfTheNextChild) {
  recorder->sleepChangeWorks = std::string(GetParam().name) != "ClosedLidRefused";
  startHost();
  const auto first = nextChild(0, true);
  ASSERT_NE(first, 0);
  EXPECT_FALSE(environmentOf(first).contains("VISTRELO_SLEEP=1"));  // "awake" never written
  GetParam().change(*host);
  const auto second = nextChild(first, true);
  ASSERT_NE(second, 0);
  const auto environment = environmentOf(second);
  for (const auto& variable : GetParam().present) EXPECT_TRUE(environment.contains(variable)) << variable.toStdString();
  for (const auto& variable : GetParam().absent) {
    EXPECT_FALSE(environment.filter(QRegularExpression("^" + variable + "=")).size()) << variable.toStdString();
  }
  EXPECT_TRUE(environment.contains("HOME=" + QString::fromStdString(home.path().string())));  // inherited
}

INSTANTIATE_TEST_SUITE_P(Supervision, SettingsReachTheServer, ::testing::Values(
    Switch{"KeepAwakeOff", [](Host& h) { h.setAwake(false); }, {"VISTRELO_SLEEP=1"}, {}},
    Switch{"KeepAwakeOnAgain", [](Host& h) { h.setAwake(true); }, {}, {"VISTRELO_SLEEP"}},
    Switch{"AskBeforePairing", [](Host& h) { h.setManualPair(true); }, {"VISTRELO_MANUAL_PAIR=1"}, {}},
    Switch{"ClosedLid", [](Host& h) { EXPECT_TRUE(h.setLid(true)); }, {"VISTRELO_LID=1"}, {}},
    // A refused administrator dialog keeps the setting, and the server is still restarted.
    Switch{"ClosedLidRefused", [](Host& h) { EXPECT_FALSE(h.setLid(true)); }, {}, {"VISTRELO_LID"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Supervision, ThePairingSignalsOpenAndCloseTheServersWindow) {
  startHost();
  ASSERT_TRUE(waitUntil([&] { return !host->address().isEmpty(); }));
  host->openPairing();
  EXPECT_TRUE(waitUntil([&] { return host->pairOpen(); }));
  host->endPairing();
  EXPECT_TRUE(waitUntil([&] { return !host->pairOpen(); }));
}

TEST_F(Supervision, QuittingEndsTheServerWithSigtermAndStartsNoOther) {
  startHost();
  ASSERT_NE(nextChild(), 0);
  QSignalSpy ended(child(), &QProcess::finished);
  host->quit();
  ASSERT_TRUE(ended.wait(10000));
  EXPECT_EQ(ended.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
  EXPECT_EQ(ended.at(0).at(0).toInt(), SIGTERM);  // on Unix, the signal that ended it
  QTest::qWait(1500);  // past the restart delay
  EXPECT_EQ(child(), nullptr);
  host->openPairing();  // nothing to signal: nothing happens
}

TEST_F(Supervision, WithoutAServerHostFailsAndTriesNoMore) {
  recorder->server.reset();
  startHost();
  EXPECT_TRUE(host->failed());
  EXPECT_EQ(host->status(), "Server missing from app");
  host->restart();
  host->openPairing();
  EXPECT_EQ(child(), nullptr);
}

TEST_F(Supervision, AServerThatCannotBeStartedFailsWithTheSystemsReason) {
  recorder->server = QString::fromStdString((home.path() / "not-a-program").string());
  putFile(home.path() / "not-a-program", "text");
  startHost();
  ASSERT_TRUE(waitUntil([&] { return host->failed(); }));
  EXPECT_TRUE(host->status().startsWith("Start failed: ")) << host->status().toStdString();
  EXPECT_GT(host->status().size(), QString("Start failed: ").size());
}

}  // namespace
}  // namespace vistrelo::test
