// What a screen reader reads of the panel and the prompt, asked over AT-SPI as Orca asks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTest>

#include "app/devices/pair_prompt.h"
#include "app/devices/tile_loader.h"
#include "app/host/host.h"
#include "app/panel/panel.h"
#include "tests/app/support/host_driver.h"
#include "tests/app/support/ui.h"

namespace vistrelo {
namespace {

using ::testing::AllOf;
using ::testing::Contains;

class Accessibility : public ::testing::Test {
 protected:
  test::HostDriver drive;
  Host& host = drive.host();
  TileLoader tiles{{QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), {}}, QString()};
  PairPrompt prompt{host, tiles, {}};
};

std::vector<std::string> lines(const QStringList& tree) {
  std::vector<std::string> all;
  for (const QString& line : tree) all.push_back(line.toStdString());
  return all;
}

TEST_F(Accessibility, PanelTextsAndControlsHaveTheirNames) {
  drive.run(QStringLiteral("10.0.0.2:8080"));
  drive.missing(true, false);
  drive.devices({{QString(64, QLatin1Char('a')), QStringLiteral("Anna's iPhone"), true}});
  Panel panel(host, prompt);
  panel.popUp({});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
  const auto tree = lines(test::accessibleTree());
  EXPECT_THAT(tree, AllOf(Contains("label\tVistrelo"), Contains("label\tPermission needed"),
                          Contains("label\tAnna's iPhone"), Contains("label\tPaired"),
                          Contains("check box\tAllowed"), Contains("push button\tOptions for Anna's iPhone"),
                          Contains("push button\tPair new iPhone\u2026"), Contains("label\tScreen capture"),
                          Contains("image\tMissing"), Contains("image\tGranted"), Contains("image\tiPhone"),
                          Contains("push button\tOpen Settings"), Contains("check box\tKeep computer awake"),
                          Contains("check box\tAsk before pairing"), Contains("check box\tClosed-lid access"),
                          Contains("check box\tStart at login"), Contains("push button\tGet Tailscale"),
                          Contains("push button\tRestart"), Contains("push button\tQuit Vistrelo")))
      << ::testing::PrintToString(tree);
  // No text, symbol or control goes unnamed (plain containers may), and no name stands in for
  // a text.
  for (const std::string& line : tree) {
    if (!line.starts_with("filler\t") && !line.starts_with("panel\t")) EXPECT_NE(line.back(), '\t') << "unnamed: " << line;
    EXPECT_NE(line, "label\tStatus");
  }
}

TEST_F(Accessibility, PromptReadsTheCodeAndWhoAsks) {
  drive.pairFrom(QStringLiteral("10.0.0.7"), std::nullopt);
  drive.pair(QStringLiteral("012345"), QStringLiteral("Jo"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt.card(), 20000));
  const auto tree = lines(test::accessibleTree());
  EXPECT_THAT(tree, AllOf(Contains("label\tJo wants to connect"), Contains("label\t012  345"),
                          Contains("label\tJo \u00b7 10.0.0.7 \u00b7 location not shared"),
                          Contains("label\tEnter this code on your iPhone within 2 minutes."),
                          Contains("label\t2:00"), Contains("push button\tCancel"), Contains("image\tiPhone")))
      << ::testing::PrintToString(tree);
}

}  // namespace
}  // namespace vistrelo
