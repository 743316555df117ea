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

TEST(JpegBands, TouchedBandsAreSharedInOrderAmongPartsOfAboutTheSameSize) {
  auto bands = [](std::initializer_list<int> flags) {
    std::vector<bool> touched;
    for (int flag : flags) touched.push_back(flag != 0);
    return touched;
  };
  struct Case {
    const char* name;
    std::vector<bool> touched;
    int parts, fewest;
    std::vector<BandRun> runs;
  } cases[] = {
      {"nothing touched", bands({0, 0, 0}), 4, 1, {}},
      {"one part: a piece per run", bands({1, 1, 0, 1}), 1, 1, {{0, 2, 0}, {3, 4, 0}}},
      {"whole picture in even parts", bands({1, 1, 1, 1, 1, 1}), 3, 2, {{0, 2, 0}, {2, 4, 1}, {4, 6, 2}}},
      {"uneven: the later parts a band more", bands({1, 1, 1, 1, 1}), 2, 1, {{0, 3, 0}, {3, 5, 1}}},
      {"too few bands for more parts", bands({1, 1, 1, 0, 0}), 4, 2, {{0, 3, 0}}},
      {"a run split at a part's edge", bands({1, 0, 1, 1, 1, 0, 1, 1}), 2, 3, {{0, 1, 0}, {2, 4, 0}, {4, 5, 1}, {6, 8, 1}}},
      {"more parts than bands", bands({0, 1, 1}), 8, 1, {{1, 2, 0}, {2, 3, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(shareBands(c.touched, c.parts, c.fewest), c.runs) << c.name;
}

TEST(JpegBands, APiecesHeaderTakesTheWholePicturesHeight) {
  // SOI, a quantisation table, then the frame segment: precision 8, 2 rows of 3 pixels.
  const std::string frame("\xff\xc0\x00\x0b\x08\x00\x02\x00\x03\x01\x01\x22\x00", 13);
  std::string piece = std::string("\xff\xd8", 2) + std::string("\xff\xdb\x00\x04\x01\x02", 6) + frame + header().substr(2);
  ASSERT_TRUE(setPictureHeight(piece, 0x0384));
  EXPECT_EQ(piece.substr(8 + 5, 2), std::string("\x03\x84", 2));
  EXPECT_EQ(piece.size(), 2 + 6 + frame.size() + header().size() - 2);
  std::string noFrame = header();
  EXPECT_FALSE(setPictureHeight(noFrame, 900));
  EXPECT_EQ(noFrame, header());
}

}  // namespace
}  // namespace vistrelo
