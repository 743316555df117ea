#include "app/devices/countdown.h"
#include "app/prompt/pair_text.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(Countdown, CountsDownFromTwoMinutesInWholeSeconds) {
  const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  const struct {
    qint64 elapsedMs;
    const char* text;
  } cases[] = {{0, "2:00"}, {999, "2:00"}, {1000, "1:59"}, {61'000, "0:59"}, {61'900, "0:59"},
               {120'000, "0:00"}, {300'000, "0:00"}, {-5000, "2:00"}};
  for (const auto& c : cases)
    EXPECT_EQ(countdownText(secondsLeft(start, start.addMSecs(c.elapsedMs))).toStdString(), c.text) << c.elapsedMs;
}

TEST(PairText, CodeInTwoGroupsOfThree) { EXPECT_EQ(spacedCode("012345").toStdString(), "012  345"); }

TEST(PairText, SourceLineWithAndWithoutLocation) {
  const SourceLine near = sourceLine("Jo", "10.0.0.7", Coordinate{48.2, 16.37}, "Vienna");
  EXPECT_EQ(near.text().toStdString(), "Jo \u00b7 near Vienna \u00b7 10.0.0.7");
  EXPECT_EQ(near.ip.toStdString(), "10.0.0.7");
  const SourceLine far = sourceLine("Anna Maria's iPhone", "10.0.0.7", std::nullopt, "\u2026");
  EXPECT_EQ(far.text().toStdString(), "Anna Maria's iPhone \u00b7 10.0.0.7 \u00b7 location not shared");
}

}  // namespace
}  // namespace vistrelo
