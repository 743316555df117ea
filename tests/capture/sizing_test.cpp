#include "server/capture/sizing.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(OutputSize, LongerSideCappedAt1600NeverEnlargedNeverUnder2) {
  struct Case {
    int width, height;
    OutputSize expected;
  } cases[] = {
      {1512, 982, {1512, 982}},  {3024, 1964, {1600, 1039}}, {2560, 1440, {1600, 900}},
      {1920, 1080, {1600, 900}}, {1, 1, {2, 2}},             {1600, 1600, {1600, 1600}},
      {982, 1512, {982, 1512}},  {900, 3200, {450, 1600}},   {0, 0, {2, 2}},
      {10000, 1, {1600, 2}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outputSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(ChooseDisplay, TheMainOneWhereverListedElseTheFirst) {
  std::vector<Display> two{{.id = 7, .width = 800, .height = 600}, {.id = 3, .width = 1512, .height = 982}};
  EXPECT_EQ(chooseDisplay(two, 3)->id, 3u);
  EXPECT_EQ(chooseDisplay(two, 7)->id, 7u);
  EXPECT_EQ(chooseDisplay(two, 99)->id, 7u);
  EXPECT_FALSE(chooseDisplay({}, 3));
}

TEST(XftDpi, ReadsThePositiveValueOfItsOwnLine) {
  struct Case {
    const char* resources;
    std::optional<double> dpi;
  } cases[] = {
      {"Xft.dpi:\t192\n", 192},
      {"Xcursor.size:\t24\nXft.dpi: 144\nXft.hinting:\t1\n", 144},
      {"Xft.dpi:\t96.5", 96.5},
      {"", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t-96\n", std::nullopt},
      {"Xft.dpi:\tlots\n", std::nullopt},
      {"Xft.dpix:\t192\n", std::nullopt},
      {"  Xft.dpi:\t192\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xftDpi(c.resources), c.dpi) << c.resources;
}

TEST(Points, PixelsDividedByTheDesktopScale) {
  EXPECT_EQ(desktopScale(std::nullopt), 1);
  EXPECT_EQ(desktopScale(192), 2);
  auto hiDpi = inPoints(5, {0, 0, 3024, 1964}, desktopScale(192));
  EXPECT_EQ(hiDpi.width, 1512);
  EXPECT_EQ(hiDpi.height, 982);
  EXPECT_EQ(outputSize(hiDpi.width, hiDpi.height), (OutputSize{1512, 982}));
  auto plain = inPoints(5, {1600, 0, 1920, 1080}, desktopScale(std::nullopt));
  EXPECT_EQ(plain.width, 1920);
  EXPECT_EQ(plain.pixels.x, 1600);
  EXPECT_EQ(inPoints(5, {0, 0, 1, 1}, 4).width, 1);
}

}  // namespace
}  // namespace vistrelo
