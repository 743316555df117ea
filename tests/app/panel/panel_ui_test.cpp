#include "app/panel/panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <functional>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include "app/host/host.h"
#include "app/panel/device_row.h"
#include "app/platform/x11/x11_stacking.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "app/widgets/row.h"
#include "app/widgets/toggle_switch.h"
#include "tests/app/support/prompt_fixture.h"
#include "tests/app/support/ui.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using test::Theme;

class PanelTest : public test::PromptFixture {
 protected:

  std::unique_ptr<Panel> openPanel() {
    auto panel = std::make_unique<Panel>(host, prompt);
    panel->popUp({});
    EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get(), 20000));
    // Wrapped text settles the height once every label knows its width.
    EXPECT_TRUE(test::waitUntil([&] { return panel->height() == panel->layout()->totalHeightForWidth(panel->width()); }));
    return panel;
  }

  /// The names screen readers read for the panel's visible labels.
  static QStringList texts(const QWidget& panel) {
    QCoreApplication::processEvents();  // rows added to a shown panel show on the next turn
    QStringList all;
    for (QLabel* label : panel.findChildren<QLabel*>())
      if (label->isVisibleTo(&panel)) all << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    return all;
  }
};

const QString longError = QStringLiteral(
    "Error: listener accept failed: Too many open files, as the server already holds every descriptor this account "
    "may open (1024)");
const QString anna(64, QLatin1Char('a')), work(64, QLatin1Char('b'));
const QList<Device> twoDevices{{anna, QStringLiteral("Anna's iPhone"), true},
                                {work, QStringLiteral("Work iPhone"), false}};
// Nearly as long as a phone's name may be (60 bytes).
const QString longName = QStringLiteral("Anna Maria Josefine's iPhone 15 Pro Max (Vienna office 2)");

/// One screenshot from a host of its own, as the app is after starting in that state, with every
/// text whole.
void screenshotOf(const QString& name, Theme theme, const std::function<void(test::HostDriver&)>& setUp,
                  const test::HostDriver::Options& options) {
  test::HostDriver drive(options);
  TileLoader tiles{{QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), {}}, QString()};
  X11Stacking stacking;
  PairPrompt prompt{drive.host(), stacking, tiles, {}};
  setUp(drive);
  Panel panel(drive.host(), prompt);
  panel.popUp({});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
  ASSERT_TRUE(test::waitUntil([&] { return panel.height() == panel.layout()->totalHeightForWidth(panel.width()); }));
  test::writeScreenshot(panel, name, theme);
  EXPECT_THAT(test::clippedTexts(panel), ::testing::IsEmpty()) << name.toStdString();
}

/// The screenshot in English, then in words 40% longer.
void screenshot(const QString& name, Theme theme, const std::function<void(test::HostDriver&)>& setUp,
                const test::HostDriver::Options& options = {}) {
  screenshotOf(name, theme, setUp, options);
  const test::LongerWords longer;
  screenshotOf(name + QStringLiteral("-longer-words"), theme, setUp, options);
}

TEST(PanelScreenshots, NoDevicesTwoDevicesWithTheCurtainFailedPairing) {
  for (Theme theme : {Theme::Light, Theme::Dark}) {
    test::useTheme(theme);
    screenshot(QStringLiteral("panel-no-devices"), theme,
               [](test::HostDriver& drive) { drive.run(QStringLiteral("192.168.1.20:8080")); });
    screenshot(QStringLiteral("panel-two-devices-curtain"), theme, [](test::HostDriver& drive) {
      drive.run(QStringLiteral("192.168.1.20:8080"));
      drive.devices(twoDevices, {{anna, QDateTime::currentMSecsSinceEpoch() / 1000.0 - 5 * 60}});
      drive.curtain(true);
      drive.recorder->addresses = {0x64656667};  // on Tailscale as 100.101.102.103
    });
    screenshot(QStringLiteral("panel-no-curtain"), theme, [](test::HostDriver& drive) {
      drive.run(QStringLiteral("192.168.1.20:8080"));
      drive.say(lines::curtainMissing());
    });
    screenshot(QStringLiteral("panel-failed"), theme, [](test::HostDriver& drive) {
      drive.fail(QStringLiteral("Error: port 8080 is in use (another Vistrelo running?)"));
    });
    screenshot(QStringLiteral("panel-failed-long-error"), theme, [](test::HostDriver& drive) { drive.fail(longError); });
    screenshot(QStringLiteral("panel-pairing"), theme, [](test::HostDriver& drive) {
      drive.run(QStringLiteral("192.168.1.20:8080"));
      drive.devices({twoDevices.first(), {work, longName, false}});
      drive.missing(false, true);
      drive.openPairing(QDateTime::currentDateTime().addSecs(-2));
    });
    test::TempFolder folder;
    screenshot(QStringLiteral("panel-backing-off"), theme, [](test::HostDriver& drive) { test::backingOff(drive); },
               {.server = test::portTakenServer(folder)});
  }
  test::useTheme(Theme::Light);
}

TEST_F(PanelTest, EmptyStateOnlyWithoutDevices) {
  const QString empty = QStringLiteral("No iPhones yet. Click Pair new iPhone, then open Vistrelo on your iPhone.");
  auto panel = openPanel();
  EXPECT_TRUE(texts(*panel).contains(empty));
  drive.devices(twoDevices);
  EXPECT_FALSE(texts(*panel).contains(empty));
  EXPECT_EQ(panel->findChildren<DeviceRow*>().size(), 2);
  EXPECT_TRUE(texts(*panel).contains(QStringLiteral("Anna's iPhone")));
  EXPECT_TRUE(panel->findChild<ToggleSwitch*>("allow:" + anna)->isChecked());
  EXPECT_FALSE(panel->findChild<ToggleSwitch*>("allow:" + work)->isChecked());
}

TEST_F(PanelTest, CurtainRowIsTheLastRowWhileOn) {
  auto panel = openPanel();
  auto* showScreen = panel->findChild<QWidget*>(QStringLiteral("showScreen"));
  auto atLoginRow = [&] {
    return static_cast<Row*>(panel->findChild<QWidget*>(QStringLiteral("atLogin"))->parentWidget());
  };
  EXPECT_FALSE(showScreen->isVisibleTo(panel.get()));
  EXPECT_TRUE(atLoginRow()->last());
  drive.curtain(true);
  EXPECT_TRUE(showScreen->isVisibleTo(panel.get()));
  EXPECT_FALSE(atLoginRow()->last());
  EXPECT_TRUE(texts(*panel).contains(QStringLiteral("Privacy curtain is on")));
}

// Where the server's desktop would show the curtain to the phone too, the panel says so where
// the curtain's row stands, with a switch that cannot be turned on; a new server forgets it.
TEST_F(PanelTest, NoCurtainRowSaysWhyWhereTheServerHasNone) {
  auto panel = openPanel();
  auto* noCurtain = panel->findChild<ToggleSwitch*>(QStringLiteral("noCurtain"));
  auto* row = static_cast<Row*>(noCurtain->parentWidget());
  EXPECT_FALSE(noCurtain->isVisibleTo(panel.get()));
  drive.say(lines::curtainMissing());
  ASSERT_TRUE(noCurtain->isVisibleTo(panel.get()));
  EXPECT_FALSE(noCurtain->isEnabled());
  EXPECT_FALSE(noCurtain->isChecked());
  EXPECT_EQ(noCurtain->accessibleName(), QStringLiteral("Privacy curtain"));
  EXPECT_THAT(noCurtain->accessibleDescription().toStdString(), ::testing::StartsWith("Not available on this desktop"));
  EXPECT_TRUE(texts(*panel).contains(noCurtain->accessibleDescription()));
  EXPECT_TRUE(row->last());
  EXPECT_FALSE(static_cast<Row*>(panel->findChild<QWidget*>(QStringLiteral("atLogin"))->parentWidget())->last());
  QTest::mouseClick(noCurtain, Qt::LeftButton);
  EXPECT_FALSE(noCurtain->isChecked());
  host.restart();
  EXPECT_TRUE(test::waitUntil([&] { return !noCurtain->isVisibleTo(panel.get()); }));
}

TEST_F(PanelTest, HeaderFollowsTheHost) {
  auto panel = openPanel();
  EXPECT_EQ(panel->statusText(), QStringLiteral("Starting\u2026"));
  EXPECT_EQ(panel->dot(), Tint::Grey);
  drive.run(QStringLiteral("10.0.0.2:8080"));
  EXPECT_EQ(panel->statusText(), QStringLiteral("Running on 10.0.0.2:8080"));
  EXPECT_EQ(panel->dot(), Tint::Green);
  drive.missing(true, false);
  EXPECT_EQ(panel->statusText(), QStringLiteral("Permission needed"));
  EXPECT_EQ(panel->dot(), Tint::Orange);
  EXPECT_TRUE(texts(*panel).contains(QStringLiteral("Missing")));
  drive.fail(QStringLiteral("Error: port in use"));
  EXPECT_EQ(panel->statusText(), QStringLiteral("Error: port in use"));
  EXPECT_EQ(panel->dot(), Tint::Red);
  // A failure alone offers no retry: the server comes back after a second by itself.
  EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("retry"))->isVisibleTo(panel.get()));
}

class PanelBackOff : public test::BackingOffFixture {};

TEST_F(PanelBackOff, SaysWhoHoldsThePortAndTriesAgainAtOnce) {
  Panel panel(host, prompt);
  panel.popUp({});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
  auto* retry = panel.findChild<QWidget*>(QStringLiteral("retry"));
  ASSERT_NE(retry, nullptr);
  test::backingOff(drive);
  EXPECT_EQ(panel.statusText(), QStringLiteral("Error: port 8080 is in use by nginx"));
  ASSERT_TRUE(retry->isVisibleTo(&panel));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(retry)->text(QAccessible::Name), QStringLiteral("Try again now"));
  QTest::mouseClick(retry, Qt::LeftButton);
  EXPECT_FALSE(drive.host().backingOff());
  EXPECT_FALSE(retry->isVisibleTo(&panel));
}

TEST_F(PanelTest, ALongErrorShowsTwoLinesEndingInAnEllipsisAndReadsWhole) {
  const QString& error = longError;
  auto panel = openPanel();
  drive.fail(error);
  ASSERT_EQ(panel->statusText(), error);
  // The header grows to its two lines once the layouts have settled.
  EXPECT_TRUE(test::waitUntil([&] { return test::clippedTexts(*panel).isEmpty(); }, std::chrono::seconds(2)))
      << ::testing::PrintToString(test::clippedTexts(*panel));
  QList<QLabel*> status;
  for (QLabel* label : panel->findChildren<QLabel*>())
    if (label->accessibleName() == error) status << label;
  ASSERT_EQ(status.size(), 1);
  EXPECT_TRUE(status.first()->text().endsWith(QStringLiteral("\u2026"))) << status.first()->text().toStdString();
  EXPECT_EQ(status.first()->toolTip(), error);
}

TEST_F(PanelTest, PairingRowCountsDownFromTheWindowsStart) {
  auto panel = openPanel();
  EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("pair")), nullptr);
  drive.openPairing(QDateTime::currentDateTime().addSecs(-61));
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("pair")), nullptr);
  EXPECT_TRUE(texts(*panel).contains(QStringLiteral("Waiting for your iPhone\u2026 (0:59)"))) << texts(*panel).join("|").toStdString();
  EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("cancelPairing")), nullptr);
  drive.closePairing();
  EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("pair")), nullptr);
}

TEST_F(PanelTest, KeyboardAloneInTheOrderDrawn) {
  drive.devices({twoDevices.first()});
  drive.missing(false, true);
  auto panel = openPanel();
  ASSERT_TRUE(test::waitUntil([&] { return panel->isActiveWindow(); }));
  QStringList order;
  for (int i = 0; i < 13; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order.join(" ").toStdString(),
            QStringList({"allow:" + anna, "options:" + anna, "pair", "openSettings", "getTailscale", "awake",
                         "manualPair", "showMaps", "lid", "atLogin", "restart", "quit", "allow:" + anna})
                .join(" ")
                .toStdString());
  auto* awake = panel->findChild<ToggleSwitch*>(QStringLiteral("awake"));
  awake->setFocus();
  const bool before = awake->isChecked();
  QTest::keyClick(awake, Qt::Key_Space);
  EXPECT_NE(awake->isChecked(), before);
}

TEST_F(PanelTest, EscapeClosesThePopup) {
  auto panel = openPanel();
  QTest::keyClick(panel.get(), Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace vistrelo
