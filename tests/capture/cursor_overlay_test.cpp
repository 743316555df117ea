#include "server/capture/cursor_overlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrelo {
namespace {

// A width x height BGRA frame of one grey.
std::vector<std::uint8_t> greyFrame(int width, int height) { return std::vector<std::uint8_t>(width * height * 4, 100); }

std::uint32_t pixelAt(const std::vector<std::uint8_t>& frame, int width, int x, int y) {
  const auto* p = &frame[(y * width + x) * 4];
  return p[2] << 16 | p[1] << 8 | p[0];
}

TEST(CursorOverlay, BlendsPremultipliedPixelsAndLeavesOutWhatFallsOffTheFrame) {
  auto frame = greyFrame(4, 4);
  // Opaque red, half-transparent black (premultiplied: no colour), fully transparent, opaque red.
  std::vector<std::uint32_t> argb{0xffff0000, 0x80000000, 0x00000000, 0xffff0000};
  drawCursor(frame.data(), 16, 4, 4, {.x = 0, .y = 0, .width = 2, .height = 2, .argb = argb});
  EXPECT_EQ(pixelAt(frame, 4, 0, 0), 0xff0000u);
  EXPECT_EQ(pixelAt(frame, 4, 1, 0), 0x313131u);
  EXPECT_EQ(pixelAt(frame, 4, 0, 1), 0x646464u);
  EXPECT_EQ(pixelAt(frame, 4, 1, 1), 0xff0000u);

  frame = greyFrame(4, 4);
  drawCursor(frame.data(), 16, 4, 4, {.x = -1, .y = -1, .width = 2, .height = 2, .argb = argb});
  EXPECT_EQ(pixelAt(frame, 4, 0, 0), 0xff0000u) << "only the last word is on the frame";
  EXPECT_EQ(pixelAt(frame, 4, 1, 0), 0x646464u);
  frame = greyFrame(4, 4);
  drawCursor(frame.data(), 16, 4, 4, {.x = 3, .y = 3, .width = 2, .height = 2, .argb = argb});
  EXPECT_EQ(pixelAt(frame, 4, 3, 3), 0xff0000u) << "only the first word is on the frame";
}

TEST(CursorOverlay, AScaledFrameGetsAPointerScaledWithIt) {
  std::vector<std::uint32_t> red(8 * 8, 0xffff0000), storage;
  auto scaled = scaledCursor({.x = 100, .y = 51, .width = 8, .height = 8, .argb = red}, 0.5, 0.5, storage);
  EXPECT_EQ(scaled.x, 50);
  EXPECT_EQ(scaled.y, 26);
  EXPECT_EQ(scaled.width, 4);
  EXPECT_EQ(scaled.height, 4);
  ASSERT_EQ(scaled.argb.size(), 16u);
  EXPECT_EQ(scaled.argb[5], 0xffff0000u);

  EXPECT_TRUE(scaledCursor({.width = 8, .height = 8, .argb = {}}, 0.5, 0.5, storage).argb.empty()) << "short pixels";
}

// The frame keeps the screen's pixels where the pointer was, without reading them again: what
// is put back must be exactly what was there, also where the pointer hangs off an edge.
TEST(CursorOverlay, WhatThePointerCoveredIsPutBackAsItWas) {
  constexpr int width = 6, height = 5, stride = width * 4 + 8;  // rows padded, as an XImage's may be
  std::vector<std::uint8_t> frame(stride * height);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const auto before = frame;
  std::vector<std::uint32_t> red(3 * 3, 0xffff0000);
  const CursorPicture places[] = {{.x = 1, .y = 1, .width = 3, .height = 3, .argb = red},
                                  {.x = -2, .y = -1, .width = 3, .height = 3, .argb = red},
                                  {.x = 4, .y = 3, .width = 3, .height = 3, .argb = red},
                                  {.x = 9, .y = 9, .width = 3, .height = 3, .argb = red}};
  Beneath beneath;
  for (const auto& cursor : places) {
    keepBeneath(frame.data(), stride, width, height, cursor, beneath);
    drawCursor(frame.data(), stride, width, height, cursor);
    EXPECT_EQ(frame == before, cursor.x >= width) << "drawn at " << cursor.x << "," << cursor.y;
    putBack(frame.data(), stride, beneath);
    EXPECT_EQ(frame, before) << "put back from " << cursor.x << "," << cursor.y;
    putBack(frame.data(), stride, beneath);
    EXPECT_EQ(frame, before) << "a second put-back changes nothing";
  }
}

}  // namespace
}  // namespace vistrelo
