#include "server/capture/jpeg_encoder.h"

#include <gtest/gtest.h>
#include <libyuv/scale_argb.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

namespace vistrelo {
namespace {

// A busy picture, so that a misplaced or stale row changes the bytes.
std::vector<std::uint8_t> picture(int height, int stride, unsigned seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 13);
  return pixels;
}

// The same picture encoded in one piece: the whole frame scaled at once, then TurboJPEG.
std::string reference(const Frame& frame, OutputSize size) {
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(size.width) * size.height * 4);
  const std::uint8_t* pixels = frame.pixels;
  int stride = frame.stride;
  if (size.width != frame.width || size.height != frame.height) {
    libyuv::ARGBScale(frame.pixels, frame.stride, frame.width, frame.height, scaled.data(), size.width * 4, size.width,
                      size.height, libyuv::kFilterBilinear);
    pixels = scaled.data();
    stride = size.width * 4;
  }
  auto* tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long length = 0;
  tjCompress2(tj, pixels, size.width, stride, size.height, TJPF_BGRX, &jpeg, &length, TJSAMP_420, 50, TJFLAG_FASTDCT);
  std::string bytes(reinterpret_cast<const char*>(jpeg), length);
  tjFree(jpeg);
  tjDestroy(tj);
  return bytes;
}

TEST(JpegEncoderTest, BandsGiveTheBytesOfAWholeFrameEncode) {
  struct Case {
    int width, height, stride;
    OutputSize size;
  } cases[] = {
      {.width = 64, .height = 48, .stride = 64 * 4, .size = {64, 48}},        // straight from the frame
      {.width = 50, .height = 37, .stride = 56 * 4, .size = {50, 37}},        // padded rows, a partial band
      {.width = 302, .height = 197, .stride = 302 * 4, .size = {160, 104}},   // HiDPI-like scale, partial band
      {.width = 40, .height = 300, .stride = 40 * 4, .size = {5, 37}},        // many source rows per band
      {.width = 9, .height = 7, .stride = 9 * 4, .size = {2, 2}},             // the smallest output
  };
  JpegEncoder encoder;
  for (const auto& c : cases) {
    auto pixels = picture(c.height, c.stride, 7);
    Frame frame{FrameStatus::complete, pixels.data(), c.width, c.height, c.stride};
    auto jpeg = encoder.encode(frame, c.size);
    ASSERT_TRUE(jpeg) << c.width << "x" << c.height;
    EXPECT_EQ(*jpeg, reference(frame, c.size)) << c.width << "x" << c.height << " -> " << c.size.width;
  }
}

TEST(JpegEncoderTest, HeldBytesStayWhileFreedBuffersAreReused) {
  JpegEncoder encoder;
  auto first = picture(197, 302 * 4, 1), second = picture(197, 302 * 4, 2);
  Frame a{FrameStatus::complete, first.data(), 302, 197, 302 * 4}, b{FrameStatus::complete, second.data(), 302, 197, 302 * 4};
  auto held = encoder.encode(a, {160, 104});
  ASSERT_TRUE(held);
  auto copy = *held;
  auto next = encoder.encode(b, {160, 104});
  ASSERT_TRUE(next);
  EXPECT_NE(held.get(), next.get());
  EXPECT_EQ(*held, copy);
  EXPECT_EQ(*next, reference(b, {160, 104}));
  const auto* freed = next.get();
  next.reset();
  auto again = encoder.encode(b, {160, 104});
  EXPECT_EQ(again.get(), freed);
  EXPECT_EQ(*again, reference(b, {160, 104}));
}

TEST(JpegEncoderTest, NoPixelsOrNoSizeGiveNothing) {
  JpegEncoder encoder;
  auto pixels = picture(8, 32, 0);
  EXPECT_FALSE(encoder.encode(Frame{FrameStatus::idle}, {8, 8}));
  EXPECT_FALSE(encoder.encode(Frame{FrameStatus::complete, pixels.data(), 8, 8, 32}, {0, 8}));
}

TEST(JpegEncoderTest, ACompressorErrorFailsOneFrameAndTheNextEncodes) {
  JpegEncoder encoder;
  constexpr int tooWide = 70000;  // JPEG's limit is 65500 pixels a side
  auto wide = picture(2, tooWide * 4, 0);
  EXPECT_FALSE(encoder.encode(Frame{FrameStatus::complete, wide.data(), tooWide, 2, tooWide * 4}, {tooWide, 2}));
  auto pixels = picture(48, 64 * 4, 3);
  Frame frame{FrameStatus::complete, pixels.data(), 64, 48, 64 * 4};
  auto jpeg = encoder.encode(frame, {64, 48});
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(*jpeg, reference(frame, {64, 48}));
}

}  // namespace
}  // namespace vistrelo
