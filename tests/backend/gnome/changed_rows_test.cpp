#include "server/backend/gnome/changed_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vistrelo {
namespace {

constexpr int width = 3, height = 6, stride = width * 4 + 4;  // rows padded, as buffers may be

// A frame of the compositor's: each row's pixels its row number, the padding after them noise.
std::vector<std::uint8_t> frame(std::uint8_t padding = 0) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height, padding);
  for (int y = 0; y < height; ++y) std::fill_n(pixels.begin() + y * stride, width * 4, static_cast<std::uint8_t>(y));
  return pixels;
}

TEST(CopyChangedRows, ListsTheRunsOfRowsThatDifferAndCopiesThem) {
  const struct {
    const char* name;
    std::vector<int> touched;  // rows whose first byte changes
    std::vector<Rows> changed;
  } cases[] = {
      {"nothing", {}, {}},
      {"one row", {2}, {{2, 3}}},
      {"the last pixel of a row", {-1}, {{4, 5}}},
      {"neighbours make one run", {1, 2, 3}, {{1, 4}}},
      {"two runs, top to bottom", {5, 0, 4}, {{0, 1}, {4, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> kept;
    std::vector<Rows> changed;
    auto before = frame();
    copyChangedRows(before.data(), stride, width, height, kept, changed);
    auto after = frame(0xee);  // only the padding differs: that is no change
    for (int y : c.touched) {
      if (y < 0) after[4 * stride + width * 4 - 1] ^= 1;
      else after[y * stride] ^= 0x80;
    }
    copyChangedRows(after.data(), stride, width, height, kept, changed);
    EXPECT_EQ(changed, c.changed);
    for (int y = 0; y < height; ++y)
      EXPECT_EQ(std::memcmp(kept.data() + y * width * 4, after.data() + y * stride, width * 4), 0) << "row " << y;
  }
}

// Rows as wide as a monitor's, and one pixel more so that the last piece of a row is short:
// wherever in a row the bytes change, in one place or several, the kept row ends up whole.
TEST(CopyChangedRows, KeepsWideRowsWholeWhereverTheyChange) {
  constexpr int wide = 1601, rows = 3, wideStride = wide * 4 + 12;
  const struct {
    const char* name;
    std::vector<int> bytes;  // the offsets in row 1 that change
  } cases[] = {
      {"the first byte", {0}},
      {"the last byte", {wide * 4 - 1}},
      {"either side of a piece's end", {255, 256}},
      {"a window's width in the middle", {2400, 2700, 3000, 3399}},
      {"bytes far apart", {7, 3210, 6000, wide * 4 - 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> before(static_cast<std::size_t>(wideStride) * rows);
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> kept;
    std::vector<Rows> changed;
    copyChangedRows(before.data(), wideStride, wide, rows, kept, changed);
    auto after = before;
    for (int at : c.bytes) after[wideStride + at] ^= 0x5a;
    copyChangedRows(after.data(), wideStride, wide, rows, kept, changed);
    EXPECT_EQ(changed, (std::vector<Rows>{{1, 2}}));
    for (int y = 0; y < rows; ++y)
      EXPECT_EQ(std::memcmp(kept.data() + y * wide * 4, after.data() + y * wideStride, wide * 4), 0) << "row " << y;
  }
}

TEST(CopyChangedRows, AFirstPictureOrOneOfAnotherSizeIsCopiedWhole) {
  std::vector<std::uint8_t> kept(7, 0);
  std::vector<Rows> changed;
  auto pixels = frame();
  copyChangedRows(pixels.data(), stride, width, height, kept, changed);
  EXPECT_EQ(changed, (std::vector<Rows>{{0, height}}));
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(width * 4 * height));
  copyChangedRows(pixels.data(), stride, width, height - 1, kept, changed);
  EXPECT_EQ(changed, (std::vector<Rows>{{0, height - 1}}));
}

}  // namespace
}  // namespace vistrelo
