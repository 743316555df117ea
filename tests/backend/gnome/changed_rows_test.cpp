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
