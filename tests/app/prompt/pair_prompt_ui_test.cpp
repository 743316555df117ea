#include "app/prompt/pair_prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "app/host/host.h"
#include "app/platform/x11/x11_stacking.h"
#include "app/prompt/gazetteer.h"
#include "app/prompt/map_view.h"
#include "app/prompt/tile_loader.h"
#include "tests/app/support/host_driver.h"
#include "tests/app/support/tile_server.h"
#include "tests/app/support/ui.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using test::Theme;

const Coordinate vienna{48.2, 16.37};

class PairPromptTest : public ::testing::Test {
 protected:
  test::TileServer tileServer;
  test::TempFolder cacheFolder;
  QString cache = QString::fromStdString((cacheFolder.path() / "tiles").string());
  TileLoader tiles{{tileServer.pattern(), QStringLiteral("© Test Tiles")}, cache};
  test::HostDriver drive;
  Host& host = drive.host();
  std::vector<std::function<void()>> later;  // the prompt's delayed closes, run when the test says
  X11Stacking stacking;
  PairPrompt prompt{host, stacking, tiles, gazetteer(),
                    [this](std::chrono::milliseconds, std::function<void()> run) { later.push_back(std::move(run)); }};

  PairCard* showFor(const QString& name, std::optional<Coordinate> loc) {
    drive.pairFrom(QStringLiteral("192.168.1.34"), loc);
    drive.pair(QStringLiteral("012345"), name);
    PairCard* card = prompt.card();
    EXPECT_NE(card, nullptr);
    if (card) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(card, 20000));
    }
    return card;
  }
};

TEST_F(PairPromptTest, WithLocationShowsTheMapThePlaceAndTheCode) {
  PairCard* card = showFor(QStringLiteral("Jo"), vienna);
  ASSERT_NE(card->map(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return card->map()->tilesShown() > 0 && !tileServer.paths().isEmpty(); }));
  ASSERT_TRUE(test::waitUntil([&] { return card->sourceText() == QStringLiteral("Jo \u00b7 near Vienna \u00b7 192.168.1.34"); }))
      << card->sourceText().toStdString();
  EXPECT_EQ(card->codeText(), QStringLiteral("012  345"));
  EXPECT_EQ(card->countdownText(), QStringLiteral("2:00"));
  for (const QString& agent : tileServer.userAgents()) EXPECT_TRUE(agent.startsWith(QStringLiteral("Vistrelo/"))) << agent.toStdString();
  EXPECT_TRUE(tileServer.paths().first().startsWith(QStringLiteral("/1")));  // zoom 11 to 14 around a city
}

// The desktop going light or dark while the prompt shows: the phone's line and the tiles' credit
// are drawn as on a prompt opened in the new theme, not in the old theme's colours.
TEST_F(PairPromptTest, ASwitchOfThemeRedrawsItAsOpenedInTheNewOne) {
  const PairRequest request{.name = QStringLiteral("Jo"), .pin = QStringLiteral("012345"), .ip = QStringLiteral("192.168.1.34"),
                            .loc = vienna, .openedAt = QDateTime::currentDateTime()};
  // The label of that name, as the screen shows it.
  auto picture = [](PairCard& card, const QString& name) {
    for (QLabel* label : card.findChildren<QLabel*>())
      if (label->accessibleName() == name) return label->grab().toImage();
    return QImage();
  };
  const QString source = QStringLiteral("Jo \u00b7 near Vienna \u00b7 192.168.1.34"), credit = QStringLiteral("© Test Tiles");
  for (Theme theme : {Theme::Dark, Theme::Light}) {
    test::useTheme(theme == Theme::Dark ? Theme::Light : Theme::Dark);
    PairCard switched(request, [] {}, tiles, gazetteer());
    switched.show();
    test::useTheme(theme);
    PairCard opened(request, [] {}, tiles, gazetteer());
    opened.show();
    for (PairCard* card : {&switched, &opened}) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(card, 20000));
      ASSERT_TRUE(test::waitUntil([&] { return card->sourceText() == source && card->map()->tilesShown() > 0; }));
    }
    EXPECT_EQ(picture(switched, source), picture(opened, source));
    EXPECT_EQ(picture(switched, credit), picture(opened, credit));
    EXPECT_FALSE(picture(opened, credit).isNull());
  }
}

TEST_F(PairPromptTest, WithoutLocationNoMapAndLocationNotShared) {
  PairCard* card = showFor(QStringLiteral("Anna Maria's iPhone"), std::nullopt);
  EXPECT_EQ(card->map(), nullptr);
  EXPECT_EQ(card->sourceText(), QStringLiteral("Anna Maria's iPhone \u00b7 192.168.1.34 \u00b7 location not shared"));
  EXPECT_TRUE(tileServer.paths().isEmpty());
}

TEST_F(PairPromptTest, RefusedTilesLeaveThePlacesOnAPlainMap) {
  tileServer.refuse(true);
  PairCard* card = showFor(QStringLiteral("Jo"), vienna);
  ASSERT_TRUE(test::waitUntil([&] { return tileServer.paths().size() >= 2; }));
  QTest::qWait(0);
  EXPECT_EQ(card->map()->tilesShown(), 0);
  ASSERT_FALSE(card->map()->placesShown().empty());
  EXPECT_EQ(card->map()->placesShown().front().name, QStringLiteral("Vienna"));
  for (Theme theme : {Theme::Light, Theme::Dark}) {
    test::useTheme(theme);
    test::writeScreenshot(*card, QStringLiteral("prompt-map-offline"), theme);
  }
  test::useTheme(Theme::Light);
}

TEST_F(PairPromptTest, WithMapsOffNoServerIsAskedAndThePlacesShow) {
  host.setShowMaps(false);
  PairCard* card = showFor(QStringLiteral("Jo"), vienna);
  ASSERT_NE(card->map(), nullptr);
  ASSERT_FALSE(card->map()->placesShown().empty());
  EXPECT_EQ(card->map()->placesShown().front().name, QStringLiteral("Vienna"));
  EXPECT_EQ(card->map()->tilesWanted(), 0);
  // A prompt that asked would have asked by the time the one after it shows.
  host.setShowMaps(true);
  card = showFor(QStringLiteral("Jo"), vienna);
  ASSERT_TRUE(test::waitUntil([&] { return card->map()->tilesWanted() > 0 && card->map()->tilesShown() == card->map()->tilesWanted(); }));
  EXPECT_EQ(tileServer.paths().size(), card->map()->tilesWanted()) << tileServer.paths().join(" ").toStdString();
}

TEST_F(PairPromptTest, TilesComeFromTheDiskCacheTheSecondTime) {
  PairCard* card = showFor(QStringLiteral("Jo"), vienna);
  ASSERT_TRUE(test::waitUntil([&] { return card->map()->tilesShown() == card->map()->tilesWanted(); }));
  const auto asked = tileServer.paths().size();
  EXPECT_FALSE(QDir(cache).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  card = showFor(QStringLiteral("Jo"), vienna);
  ASSERT_TRUE(test::waitUntil([&] { return card->map()->tilesShown() == card->map()->tilesWanted(); }));
  EXPECT_EQ(tileServer.paths().size(), asked) << tileServer.paths().join(" ").toStdString();
}

TEST_F(PairPromptTest, CountdownStartsWithThePairingWindow) {
  drive.openPairing(QDateTime::currentDateTime().addSecs(-30));
  PairCard* card = showFor(QStringLiteral("Jo"), std::nullopt);
  EXPECT_EQ(card->countdownText(), QStringLiteral("1:30"));
}

TEST_F(PairPromptTest, ANewerCodeReplacesThePromptAndTheOldCloseDoesNothing) {
  QPointer<PairCard> first = showFor(QStringLiteral("Jo"), std::nullopt);
  QPointer<PairCard> second = showFor(QStringLiteral("Jo"), std::nullopt);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_TRUE(test::waitUntil([&] { return first.isNull(); }));
  later[0]();  // the first prompt's two minutes are up
  EXPECT_EQ(prompt.card(), second.data());
  EXPECT_TRUE(second->isVisible());
  later[1]();
  EXPECT_EQ(prompt.card(), nullptr);
}

TEST_F(PairPromptTest, PairEndAndCancelClose) {
  showFor(QStringLiteral("Jo"), std::nullopt);
  drive.pairEnd();
  EXPECT_EQ(prompt.card(), nullptr);
  PairCard* card = showFor(QStringLiteral("Jo"), std::nullopt);
  QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(prompt.card(), nullptr);
}

TEST_F(PairPromptTest, NeverTakesTheFocusIsOnEveryDesktopAndIsAVistreloWindow) {
  QWidget other;
  other.setWindowTitle(QStringLiteral("Typing here"));
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 20000));
  PairCard* card = showFor(QStringLiteral("Jo"), std::nullopt);
  const QString id = QString::number(card->winId());
  const auto wmClass = test::runCommand({QStringLiteral("xprop"), QStringLiteral("-id"), id, QStringLiteral("WM_CLASS"),
                                          QStringLiteral("WM_HINTS"), QStringLiteral("_NET_WM_STATE"),
                                          QStringLiteral("_NET_WM_DESKTOP")});
  ASSERT_TRUE(wmClass.has_value());
  EXPECT_NE(wmClass->find("\"Vistrelo\""), std::string::npos) << *wmClass;
  EXPECT_NE(wmClass->find("accepts input or input focus: False"), std::string::npos) << *wmClass;
  EXPECT_NE(wmClass->find("_NET_WM_STATE_ABOVE"), std::string::npos) << *wmClass;
  EXPECT_NE(wmClass->find("_NET_WM_DESKTOP(CARDINAL) = 4294967295"), std::string::npos) << *wmClass;  // every desktop
  QCoreApplication::processEvents();
  EXPECT_TRUE(other.isActiveWindow());
  EXPECT_FALSE(card->isActiveWindow());
}

TEST_F(PairPromptTest, Screenshots) {
  // Every text whole, in English and in words 40% longer.
  for (const QString& words : {QString(), QStringLiteral("-longer-words")}) {
    std::optional<test::LongerWords> longer;
    if (!words.isEmpty()) longer.emplace();
    for (Theme theme : {Theme::Light, Theme::Dark}) {
      test::useTheme(theme);
      PairCard* card = showFor(QStringLiteral("Jo's iPhone"), vienna);
      ASSERT_TRUE(test::waitUntil([&] {
        return card->map()->tilesShown() == card->map()->tilesWanted() &&
               card->sourceText().contains(QStringLiteral("Vienna")) && card->windowOpacity() == 1.0;
      }));
      QTest::qWait(0);
      test::writeScreenshot(*card, QStringLiteral("prompt-map") + words, theme);
      EXPECT_THAT(test::clippedTexts(*card), ::testing::IsEmpty());
      // Nearly as long as a phone's name may be (60 bytes).
      card = showFor(QStringLiteral("Anna Maria Josefine's iPhone 15 Pro Max (Vienna office 2)"), std::nullopt);
      ASSERT_TRUE(test::waitUntil([&] { return card->windowOpacity() == 1.0; }));
      test::writeScreenshot(*card, QStringLiteral("prompt-no-location") + words, theme);
      EXPECT_THAT(test::clippedTexts(*card), ::testing::IsEmpty());
      prompt.close();
    }
  }
  test::useTheme(Theme::Light);
}

}  // namespace
}  // namespace vistrelo
