#include "app/panel/tray.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/host/host.h"
#include "app/panel/panel.h"
#include "app/prompt/gazetteer.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "app/widgets/look.h"
#include "app/widgets/symbols.h"
#include "tests/app/support/prompt_fixture.h"
#include "tests/app/support/ui.h"

namespace vistrelo {
namespace {

class TrayFixture : public test::PromptFixture {
 protected:
  Panel panel{host, prompt};

  /// Clicks the screen through XTest, as a person's mouse would; `at` in logical pixels.
  static void click(QPoint at, int button) {
    const QPoint pixel = (QPointF(at) * qApp->devicePixelRatio()).toPoint();
    ASSERT_TRUE(test::runCommand({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(pixel.x()),
                                  QString::number(pixel.y()), QStringLiteral("click"), QString::number(button)}));
  }
  /// Until the tray has taken the icon in and sized it to its own height (28 pixels): before
  /// that it stands at the screen's corner at the size Qt asked for.
  static bool waitForEmbedding(const Tray& tray) {
    return test::waitUntil([&] {
      const QRect icon = tray.icon()->geometry();
      return icon.topLeft() != QPoint(0, 0) && icon.height() * qApp->devicePixelRatio() <= 28;
    });
  }
  /// Clicks the icon until the panel shows, as a person does when a click is lost: a loaded X
  /// server may take the first click while the tray is still settling the icon in.
  bool clickToOpen(const Tray& tray) {
    for (int tries = 0; tries < 3; ++tries) {
      click(tray.icon()->geometry().center(), 1);
      if (test::waitUntil([&] { return panel.isVisible(); }, std::chrono::seconds(4))) return true;
    }
    return false;
  }
  static QImage imageOf(const QIcon& icon) { return icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32); }
};

using Tray_ = TrayFixture;
using NoTray = TrayFixture;

TEST_F(Tray_, ClickingTheIconOpensThePanelBesideIt) {
  Tray tray(host, panel);
  ASSERT_TRUE(tray.hasIcon());
  ASSERT_TRUE(waitForEmbedding(tray));
  ASSERT_TRUE(clickToOpen(tray));
  const QRect icon = tray.icon()->geometry();
  EXPECT_TRUE(panel.poppedUp());
  EXPECT_EQ(panel.width(), 320);
  // The tray is along the top edge: the panel opens just below the icon, its right edge under it.
  // (Within the rounding of a scaled tray's geometry.)
  EXPECT_TRUE(test::waitUntil([&] {
    return panel.geometry().top() > icon.bottom() && panel.geometry().top() <= icon.bottom() + 6;
  })) << panel.geometry().top() << " " << icon.bottom();
  EXPECT_LE(std::abs(panel.geometry().right() - icon.right()), 2);
  EXPECT_TRUE(test::waitUntil([&] { return panel.isActiveWindow(); }));
  QTest::keyClick(&panel, Qt::Key_Escape);
  EXPECT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }));
}

TEST_F(Tray_, AClickOutsideClosesThePanel) {
  QWidget elsewhere;
  elsewhere.setGeometry(100, 300, 300, 200);
  elsewhere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere, 20000));
  Tray tray(host, panel);
  ASSERT_TRUE(waitForEmbedding(tray));
  ASSERT_TRUE(clickToOpen(tray));
  ASSERT_TRUE(test::waitUntil([&] { return panel.isActiveWindow(); }));
  // The panel keeps the focus through the first half second, while the opening click settles;
  // a person's next click comes later than that.
  QTest::qWait(600);
  click(elsewhere.geometry().center(), 1);
  EXPECT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }));
}

TEST_F(Tray_, ContextMenuOffersThePanelRestartAndQuit) {
  Tray tray(host, panel);
  ASSERT_TRUE(waitForEmbedding(tray));
  QStringList labels;
  for (QAction* action : tray.icon()->contextMenu()->actions())
    if (!action->isSeparator()) labels << action->text();
  EXPECT_EQ(labels, (QStringList{"Open Vistrelo", "Restart", "Quit Vistrelo"}));
  // The menu's first entry does what a click on the icon does.
  tray.icon()->contextMenu()->actions().first()->trigger();
  EXPECT_TRUE(test::waitUntil([&] { return panel.isVisible() && panel.poppedUp(); }));
}

TEST_F(Tray_, WarningIconWhileAPermissionIsMissing) {
  Tray tray(host, panel);
  EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Vistrelo"));
  const QImage app = imageOf(symbolIcon(Symbol::App));
  EXPECT_EQ(imageOf(tray.icon()->icon()), app);
  drive.missing(false, true);
  EXPECT_NE(imageOf(tray.icon()->icon()), app);
  drive.missing(false, false);
  EXPECT_EQ(imageOf(tray.icon()->icon()), app);
  drive.fail(QStringLiteral("Error: x"));  // a failed server does not change the icon
  EXPECT_EQ(imageOf(tray.icon()->icon()), app);
}

TEST_F(NoTray, PanelIsAWindowAndClosingItKeepsTheAppRunning) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  Tray tray(host, panel);
  EXPECT_FALSE(tray.hasIcon());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
  EXPECT_FALSE(panel.poppedUp());
  EXPECT_EQ(panel.windowTitle(), QStringLiteral("Vistrelo"));
  QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
  panel.close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel.isVisible());
  EXPECT_TRUE(quitting.isEmpty());
  // The prompt still comes by itself, and the panel comes back as it came.
  drive.pairFrom(QStringLiteral("10.0.0.9"), std::nullopt);
  drive.pair(QStringLiteral("123456"), QStringLiteral("Jo"));
  ASSERT_NE(prompt.card(), nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(prompt.card(), 20000));
  tray.openPanel();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
}

}  // namespace
}  // namespace vistrelo
