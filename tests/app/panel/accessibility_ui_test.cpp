// What a screen reader reads of the panel and the prompt, asked over AT-SPI as Orca asks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTest>

#include "app/host/host.h"
#include "app/panel/panel.h"
#include "app/platform/x11/x11_stacking.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "tests/app/support/prompt_fixture.h"
#include "tests/app/support/ui.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

class Accessibility : public test::PromptFixture {};

std::vector<std::string> lines(const QStringList& tree) {
  std::vector<std::string> all;
  for (const QString& line : tree) all.push_back(line.toStdString());
  return all;
}

/// The named images of a tree, the symbols that carry meaning; decorative ones go unnamed.
std::vector<std::string> namedImages(const std::vector<std::string>& tree) {
  std::vector<std::string> named;
  for (const std::string& line : tree)
    if (line.starts_with("image|") && line != "image|") named.push_back(line);
  return named;
}

TEST_F(Accessibility, PanelTextsAndControlsHaveTheirNames) {
  drive.run(QStringLiteral("10.0.0.2:8080"));
  drive.missing(true, false);
  drive.devices({{QString(64, QLatin1Char('a')), QStringLiteral("Anna's iPhone"), true},
                 {QString(64, QLatin1Char('b')), QStringLiteral("Work iPhone"), false}});
  Panel panel(host, prompt);
  panel.popUp({});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
  const auto tree = lines(test::accessibleTree());
  EXPECT_THAT(tree, AllOf(Contains("label|Vistrelo"), Contains("label|Permission needed"),
                          Contains("label|Anna's iPhone"), Contains("label|Paired"),
                          Contains("push button|Options for Anna's iPhone"),
                          Contains("push button|Pair new iPhone\u2026"), Contains("label|Screen capture"),
                          Contains("push button|Open Settings"), Contains("check box|Keep computer awake"),
                          Contains("check box|Ask before pairing"), Contains("check box|Closed-lid access"),
                          Contains("check box|Show maps in the pairing prompt"),
                          Contains("label|The map comes from 127.0.0.1, which learns the area of every iPhone that "
                                   "asks to pair. Off, the prompt draws nearby places only."),
                          Contains("check box|Start at login"), Contains("push button|Get Tailscale"),
                          Contains("push button|Restart"), Contains("push button|Quit Vistrelo")))
      << ::testing::PrintToString(tree);
  // Each phone's switch says which phone; its state says whether it is allowed.
  EXPECT_THAT(tree, AllOf(Contains("check box|Anna's iPhone"), Contains("check box|Work iPhone"),
                          Not(Contains("check box|Allowed"))));
  // Captions are read as the words they are, though drawn in capitals.
  EXPECT_THAT(tree, AllOf(Contains("label|iPhones"), Contains("label|Permissions"), Contains("label|Options"),
                          Not(Contains("label|IPHONES"))));
  // A row's symbol does not repeat its title; the state symbols and the status dot say theirs.
  EXPECT_THAT(namedImages(tree), UnorderedElementsAre("image|Needs attention", "image|Missing", "image|Granted"));
  const auto screenCapture = [](const std::string& line) { return line.ends_with("|Screen capture"); };
  EXPECT_EQ(std::count_if(tree.begin(), tree.end(), screenCapture), 1);
  // No text or control goes unnamed (plain containers may), and no name stands in for a text.
  for (const std::string& line : tree) {
    const bool text = line.starts_with("label|") || line.starts_with("push button|") || line.starts_with("check box|");
    if (text) {
      EXPECT_NE(line.back(), '|') << "unnamed: " << line;
    }
    EXPECT_NE(line, "label|Status");
  }

  // While pairing, the spinner does not repeat the words beside it.
  drive.openPairing(QDateTime::currentDateTime());
  const auto pairing = lines(test::accessibleTree());
  EXPECT_THAT(pairing, AllOf(Contains(StartsWith("label|Waiting for your iPhone\u2026 (")), Contains("push button|Cancel"),
                             Not(Contains(StartsWith("filler|Waiting")))))
      << ::testing::PrintToString(pairing);
}

class AccessibilityBackOff : public test::BackingOffFixture {};

TEST_F(AccessibilityBackOff, TheCauseAndTheRetryAreRead) {
  test::backingOff(drive);
  Panel panel(host, prompt);
  panel.popUp({});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
  const auto tree = lines(test::accessibleTree());
  EXPECT_THAT(tree, AllOf(Contains("label|Error: port 8080 is in use by nginx"), Contains("push button|Try again now")))
      << ::testing::PrintToString(tree);
}

TEST_F(Accessibility, PromptReadsTheCodeAndWhoAsks) {
  drive.pairFrom(QStringLiteral("10.0.0.7"), std::nullopt);
  drive.pair(QStringLiteral("012345"), QStringLiteral("Jo"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt.card(), 20000));
  // The countdown may tick between the prompt's showing and the reading of the tree.
  const auto tree = lines(test::accessibleTree());
  EXPECT_THAT(tree, AllOf(Contains("label|Jo wants to connect"), Contains("label|012  345"),
                          Contains("label|Jo \u00b7 10.0.0.7 \u00b7 location not shared"),
                          Contains("label|Enter this code on your iPhone within 2 minutes."),
                          Contains(MatchesRegex("label\\|[12]:[0-5][0-9]")), Contains("push button|Cancel")))
      << ::testing::PrintToString(tree);
  EXPECT_THAT(namedImages(tree), IsEmpty());  // the phone above the title is decoration
}

}  // namespace
}  // namespace vistrelo
