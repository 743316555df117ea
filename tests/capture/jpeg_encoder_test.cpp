#include "server/capture/jpeg_encoder.h"

#include <gtest/gtest.h>
#include <libyuv/scale_argb.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

// A busy picture, so that a misplaced or stale row changes the bytes.
std::vector<std::uint8_t> picture(int height, int stride, unsigned seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 13);
  return pixels;
}

// The same picture encoded in one piece: the whole frame scaled at once, then libjpeg with the
// encoder's settings, a restart marker after every row of blocks.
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
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* jpeg = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&cinfo, &jpeg, &length);
  cinfo.image_width = static_cast<JDIMENSION>(size.width);
  cinfo.image_height = static_cast<JDIMENSION>(size.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 50, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  cinfo.restart_in_rows = 1;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(jpeg), length);
  std::free(jpeg);
  return bytes;
}

// The decoded planes, Y then U then V, as libjpeg gives them.
std::vector<unsigned char> libjpegPlanes(const std::string& jpeg) {
  auto* tj = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colours = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  std::vector<unsigned char> planes;
  if (tjDecompressHeader3(tj, bytes, jpeg.size(), &width, &height, &subsampling, &colours) == 0) {
    planes.resize(tjBufSizeYUV2(width, 1, height, subsampling));
    if (tjDecompressToYUV2(tj, bytes, jpeg.size(), planes.data(), width, 1, height, 0) != 0) planes.clear();
  }
  tjDestroy(tj);
  return planes;
}

// The same planes as ffmpeg's own JPEG decoder gives them, or none when it refuses the file.
std::vector<unsigned char> ffmpegPlanes(const std::string& jpeg) {
  test::TempFolder folder;
  auto in = folder.path() / "picture.jpg", out = folder.path() / "picture.yuv";
  std::ofstream(in, std::ios::binary) << jpeg;
  auto command = "ffmpeg -v error -i " + in.string() + " -f rawvideo -pix_fmt yuvj420p -y " + out.string();
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream file(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Two decoders' IDCTs round apart by at most a step.
bool sameDecodedPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i] - b[i]) > 2) return false;
  return true;
}

TEST(JpegEncoderTest, BandsGiveTheBytesOfAWholeFrameEncode) {
  struct Case {
    int width, height, stride;
    OutputSize size;
    int parts = 1;
  } cases[] = {
      {.width = 64, .height = 48, .stride = 64 * 4, .size = {64, 48}},        // straight from the frame
      {.width = 50, .height = 37, .stride = 56 * 4, .size = {50, 37}},        // padded rows, a partial band
      {.width = 302, .height = 197, .stride = 302 * 4, .size = {160, 104}},   // HiDPI-like scale, partial band
      {.width = 40, .height = 300, .stride = 40 * 4, .size = {5, 37}},        // many source rows per band
      {.width = 9, .height = 7, .stride = 9 * 4, .size = {2, 2}},             // the smallest output
      // Shared among threads: four parts of 14 or 15 bands, the last band partial.
      {.width = 320, .height = 900, .stride = 328 * 4, .size = {320, 900}, .parts = 4},
      {.width = 604, .height = 1802, .stride = 604 * 4, .size = {302, 901}, .parts = 3},  // scaled in each part
      {.width = 64, .height = 48, .stride = 64 * 4, .size = {64, 48}, .parts = 4},       // too few bands to share
  };
  for (const auto& c : cases) {
    JpegEncoder encoder(c.parts);
    auto pixels = picture(c.height, c.stride, 7);
    Frame frame{FrameStatus::complete, pixels.data(), c.width, c.height, c.stride};
    auto jpeg = encoder.encode(frame, c.size);
    ASSERT_TRUE(jpeg) << c.width << "x" << c.height;
    EXPECT_EQ(*jpeg, reference(frame, c.size)) << c.width << "x" << c.height << " -> " << c.size.width;
  }
}

// A frame that lists its changed rows costs only the bands they reach, and comes out as the very
// file a whole encode of it makes: for phones nothing changes.
TEST(JpegEncoderTest, ChangedBandsSplicedIntoKeptOnesGiveTheWholeEncodesBytes) {
  struct Case {
    const char* name;
    int width, height;
    OutputSize size;
    std::vector<Rows> changed;
    int parts = 1;
  } cases[] = {
      {"one band", 320, 240, {320, 240}, {{32, 48}}},
      {"first and last band, the last one partial", 320, 250, {320, 250}, {{0, 16}, {240, 250}}},
      {"scattered bands", 320, 240, {320, 240}, {{5, 9}, {70, 100}, {200, 201}}},
      {"whole screen", 320, 240, {320, 240}, {{0, 240}}},
      {"HiDPI, a change across a band edge", 640, 480, {320, 240}, {{62, 66}}},
      {"HiDPI, one row just above a band edge", 640, 480, {320, 240}, {{63, 64}}},
      {"HiDPI, one row just below a band edge", 640, 480, {320, 240}, {{64, 65}}},
      {"1.5 times, rows either side of a band edge", 480, 360, {320, 240}, {{47, 49}}},
      {"1.9 times, one row on a band edge", 608, 456, {320, 240}, {{60, 61}}},
      {"whole screen on three threads", 320, 480, {320, 480}, {{0, 480}}, 3},
      {"runs split between parts", 320, 800, {320, 800}, {{0, 100}, {300, 310}, {400, 800}}, 4},
      {"HiDPI on four threads, a change across a part's edge", 640, 1440, {320, 720}, {{0, 2}, {350, 1000}}, 4},
      {"a small change with threads to spare", 320, 800, {320, 800}, {{40, 41}}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int stride = c.width * 4;
    auto before = picture(c.height, stride, 1), changes = picture(c.height, stride, 2), after = before;
    for (auto rows : c.changed)
      std::copy(changes.begin() + rows.top * stride, changes.begin() + rows.bottom * stride, after.begin() + rows.top * stride);
    JpegEncoder encoder(c.parts);
    ASSERT_TRUE(encoder.encode(Frame{FrameStatus::complete, before.data(), c.width, c.height, stride}, c.size));
    auto spliced = encoder.encode(Frame{FrameStatus::complete, after.data(), c.width, c.height, stride, c.changed}, c.size);
    ASSERT_TRUE(spliced);
    auto whole = reference(Frame{FrameStatus::complete, after.data(), c.width, c.height, stride}, c.size);
    EXPECT_EQ(*spliced, whole);
    auto decoded = libjpegPlanes(*spliced);
    EXPECT_FALSE(decoded.empty());
    EXPECT_TRUE(sameDecodedPixels(decoded, ffmpegPlanes(*spliced)));
  }
}

TEST(JpegEncoderTest, RowsNotListedAsChangedKeepThePictureBefore) {
  const int width = 320, height = 240, stride = width * 4;
  auto before = picture(height, stride, 1), after = picture(height, stride, 2);
  JpegEncoder encoder;
  ASSERT_TRUE(encoder.encode(Frame{FrameStatus::complete, before.data(), width, height, stride}, {width, height}));
  const Rows told[] = {{48, 64}};
  auto spliced = encoder.encode(Frame{FrameStatus::complete, after.data(), width, height, stride, told}, {width, height});
  ASSERT_TRUE(spliced);
  auto kept = splitBands(reference(Frame{FrameStatus::complete, before.data(), width, height, stride}, {width, height}));
  auto fresh = splitBands(reference(Frame{FrameStatus::complete, after.data(), width, height, stride}, {width, height}));
  auto out = splitBands(*spliced);
  ASSERT_TRUE(kept && fresh && out);
  ASSERT_EQ(out->bands.size(), 15u);
  for (std::size_t band = 0; band < out->bands.size(); ++band)
    EXPECT_EQ(out->bands[band], band == 3 ? fresh->bands[band] : kept->bands[band]) << "band " << band;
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
