// What the panel's and the prompt's controls do to the server child and the device files.

#include <gtest/gtest.h>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/host/host.h"
#include "app/panel/panel.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "app/widgets/toggle_switch.h"
#include "tests/app/support/prompt_fixture.h"
#include "tests/app/support/ui.h"

namespace vistrelo {
namespace {

const QString work(64, QLatin1Char('b'));

class PanelActions : public test::PromptFixture {
 protected:
  Panel panel{host, prompt};

  void SetUp() override {
    panel.popUp({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
  }
  /// Whether the child has answered a signal with "got USR1" or "got USR2" this many times.
  bool signalled(const char* answer, int times) {
    return test::waitUntil([&] { return drive.recorder->log.count(answer) == times; });
  }
  template <typename T = QWidget>
  T* control(const QString& name) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // rows replaced meanwhile
    return panel.findChild<T*>(name);
  }
};

TEST_F(PanelActions, PairAndCancelSignalTheRunningServer) {
  QTest::mouseClick(control("pair"), Qt::LeftButton);
  EXPECT_TRUE(signalled("got USR1", 1));
  drive.say(lines::pairOpen());
  drive.pairFrom(QStringLiteral("10.0.0.7"), std::nullopt);
  drive.pair(QStringLiteral("123456"), QStringLiteral("Jo"));
  ASSERT_NE(prompt.card(), nullptr);
  QTest::mouseClick(control("cancelPairing"), Qt::LeftButton);
  EXPECT_TRUE(signalled("got USR2", 1));
  EXPECT_EQ(prompt.card(), nullptr);  // closed without waiting for the server
  drive.pair(QStringLiteral("123456"), QStringLiteral("Jo"));
  QTest::mouseClick(prompt.card()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(signalled("got USR2", 2));
  EXPECT_EQ(prompt.card(), nullptr);
}

TEST_F(PanelActions, CancelWithoutARunningServerOnlyCloses) {
  drive.say(lines::pairOpen());
  drive.recorder->server = QStringLiteral("/nonexistent/vistrelo-server");
  host.restart();  // the next start fails: no child runs any more
  ASSERT_TRUE(test::waitUntil([&] { return host.failed() && drive.child() == nullptr; }));
  const QByteArray before = drive.recorder->log;
  emit host.pairRequested({.name = QStringLiteral("Jo"), .pin = QStringLiteral("123456"), .openedAt = QDateTime::currentDateTime()});
  ASSERT_NE(prompt.card(), nullptr);
  QTest::mouseClick(prompt.card()->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(prompt.card(), nullptr);
  EXPECT_EQ(drive.recorder->log, before);
}

TEST_F(PanelActions, AllowingAndRemovingRewriteTheFilesAndRestart) {
  drive.devices({{work, QStringLiteral("Work iPhone"), false}});
  QProcess* first = drive.child();
  auto* allow = control<ToggleSwitch>("allow:" + work);
  ASSERT_NE(allow, nullptr);
  QTest::mouseClick(allow, Qt::LeftButton);
  EXPECT_NE(test::readFile(drive.data().trustFile())->find(work.toStdString()), std::string::npos);
  EXPECT_TRUE(test::waitUntil([&] { return drive.child() && drive.child() != first; }));  // restarted
  EXPECT_TRUE(control<ToggleSwitch>("allow:" + work)->isChecked());

  QProcess* second = drive.child();
  auto* options = control<QToolButton>("options:" + work);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->menu()->actions().first()->text(), QStringLiteral("Remove iPhone"));
  options->menu()->actions().first()->trigger();
  EXPECT_EQ(*test::readFile(drive.data().trustFile()), "{}");
  EXPECT_EQ(*test::readFile(drive.data().knownFile()), "{}");
  EXPECT_TRUE(test::waitUntil([&] { return drive.child() && drive.child() != second; }));
  EXPECT_EQ(control("allow:" + work), nullptr);
  EXPECT_TRUE(test::labelTexts(panel).contains(
      QStringLiteral("No iPhones yet. Click Pair new iPhone, then open Vistrelo on your iPhone.")));
}

TEST_F(PanelActions, SwitchesStoreTheirSettingAndRestart) {
  QProcess* first = drive.child();
  QTest::mouseClick(control("awake"), Qt::LeftButton);
  EXPECT_FALSE(host.awake());
  EXPECT_TRUE(test::waitUntil([&] { return drive.child() && drive.child() != first; }));
  drive.recorder->sleepChangeWorks = false;  // the administrator says no
  QTest::mouseClick(control("lid"), Qt::LeftButton);
  EXPECT_FALSE(control<ToggleSwitch>("lid")->isChecked());
  QTest::mouseClick(control("atLogin"), Qt::LeftButton);
  EXPECT_TRUE(drive.recorder->loginItem);
  EXPECT_TRUE(control<ToggleSwitch>("atLogin")->isChecked());
}

TEST_F(PanelActions, ControlQEndsTheServer) {
  ASSERT_TRUE(test::waitUntil([&] { return panel.isActiveWindow(); }));
  QTest::keyClick(&panel, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(test::waitUntil([&] { return drive.child() == nullptr; }));
}

}  // namespace
}  // namespace vistrelo
