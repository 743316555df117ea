#include "server/capture/jpeg_bands.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

// The pieces of a JPEG as markers and bytes, enough for the splitter: SOI, one segment, SOS.
std::string header() {
  return std::string("\xff\xd8", 2) + std::string("\xff\xdb\x00\x04\x01\x02", 6) +
         std::string("\xff\xda\x00\x03\x07", 5);
}

TEST(JpegBands, SplitAndSpliceGiveTheSameFile) {
  // Band bytes hold a stuffed 0xff, which is data and no marker.
  auto jpeg = header() + std::string("ab\xff\x00" "c", 5) + "\xff\xd0" + "de" + "\xff\xd1" + "f" + "\xff\xd9";
  auto pieces = splitBands(jpeg);
  ASSERT_TRUE(pieces);
  EXPECT_EQ(pieces->header, header());
  EXPECT_EQ(pieces->bands, (std::vector<std::string>{std::string("ab\xff\x00" "c", 5), "de", "f"}));
  std::string again = "left over from before";
  spliceBands(*pieces, again);
  EXPECT_EQ(again, jpeg);
}

TEST(JpegBands, RestartNumbersGoRoundFromSevenToZero) {
  JpegBands pieces{.header = header(), .bands = std::vector<std::string>(10, "x")};
  std::string jpeg;
  spliceBands(pieces, jpeg);
  std::string expected = header();
  for (int band = 0; band < 9; ++band) expected += "x\xff" + std::string(1, static_cast<char>(0xd0 + band % 8));
  expected += "x\xff\xd9";
  EXPECT_EQ(jpeg, expected);
  EXPECT_EQ(splitBands(jpeg)->bands.size(), 10u);
}

TEST(JpegBands, WhatIsNotOneScanOfBandsIsRefused) {
  const std::string cases[] = {
      "",
      "not a jpeg at all",
      header() + "ab",                                    // no end marker
      header() + "ab\xff\xd9" + "more",                   // bytes after the end
      header() + "ab\xff\xd1" + "cd\xff\xd9",             // restart numbers out of turn
      header() + "ab\xff\xc4" + "cd\xff\xd9",             // another marker inside the scan
      std::string("\xff\xd8\xff\xda\x00\x09", 6),         // a segment longer than the file
  };
  for (const auto& jpeg : cases) EXPECT_FALSE(splitBands(jpeg)) << jpeg;
}

TEST(JpegBands, ChangedRowsReachTheBandsTheyTouchScaledWithTheFiltersReach) {
  EXPECT_EQ(scaledRows({10, 20}, 100, 100), (Rows{10, 20}));
  EXPECT_EQ(scaledRows({62, 66}, 480, 240), (Rows{30, 34}));
  EXPECT_EQ(scaledRows({0, 480}, 480, 240), (Rows{0, 240}));
  const Rows changed[] = {{0, 1}, {31, 33}, {70, 70}, {95, 200}};
  EXPECT_EQ(touchedBands(changed, 100), (std::vector<bool>{true, true, true, false, false, true, true}));
}

}  // namespace
}  // namespace vistrelo
