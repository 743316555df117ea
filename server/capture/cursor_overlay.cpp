#include "server/capture/cursor_overlay.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vistrelo {
namespace {

std::uint8_t over(std::uint32_t source, int shift, std::uint8_t below, std::uint32_t alpha) {
  auto top = (source >> shift) & 0xff;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(top + below * (255 - alpha) / 255, 255));
}

// The part of the pointer that falls on the frame, in the frame's pixels; empty when none does.
struct Area {
  int left, top, right, bottom;
};

Area partOnFrame(const CursorPicture& cursor, int width, int height) {
  Area area{std::max(cursor.x, 0), std::max(cursor.y, 0), std::min(cursor.x + cursor.width, width),
            std::min(cursor.y + cursor.height, height)};
  if (area.right < area.left) area.right = area.left;
  if (area.bottom < area.top) area.bottom = area.top;
  return area;
}

}  // namespace

CursorPicture scaledCursor(const CursorPicture& cursor, double factorX, double factorY,
                           std::vector<std::uint32_t>& storage) {
  if (cursor.argb.size() < static_cast<std::size_t>(cursor.width) * std::max(cursor.height, 0)) return {};
  auto scale = [](int value, double factor) { return static_cast<int>(std::lround(value * factor)); };
  CursorPicture scaled{scale(cursor.x, factorX), scale(cursor.y, factorY), std::max(scale(cursor.width, factorX), 1),
                       std::max(scale(cursor.height, factorY), 1), {}};
  storage.assign(static_cast<std::size_t>(scaled.width) * scaled.height, 0);
  // The words are premultiplied, so filtering them needs no alpha weighting.
  if (libyuv::ARGBScale(reinterpret_cast<const std::uint8_t*>(cursor.argb.data()), cursor.width * 4, cursor.width,
                        cursor.height, reinterpret_cast<std::uint8_t*>(storage.data()), scaled.width * 4, scaled.width,
                        scaled.height, libyuv::kFilterBilinear) != 0)
    return {};
  scaled.argb = storage;
  return scaled;
}

void drawCursor(std::uint8_t* pixels, int stride, int width, int height, const CursorPicture& cursor) {
  if (cursor.argb.size() < static_cast<std::size_t>(cursor.width) * std::max(cursor.height, 0)) return;
  auto area = partOnFrame(cursor, width, height);
  for (int y = area.top; y < area.bottom; ++y) {
    auto* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    const auto* source = cursor.argb.data() + static_cast<std::ptrdiff_t>(y - cursor.y) * cursor.width;
    for (int x = area.left; x < area.right; ++x) {
      auto word = source[x - cursor.x];
      auto alpha = word >> 24;
      if (alpha == 0) continue;
      auto* pixel = row + x * 4;
      pixel[0] = over(word, 0, pixel[0], alpha);
      pixel[1] = over(word, 8, pixel[1], alpha);
      pixel[2] = over(word, 16, pixel[2], alpha);
    }
  }
}

void keepBeneath(const std::uint8_t* pixels, int stride, int width, int height, const CursorPicture& cursor,
                 Beneath& beneath) {
  auto area = partOnFrame(cursor, width, height);
  beneath.x = area.left;
  beneath.y = area.top;
  beneath.width = area.right - area.left;
  beneath.height = area.bottom - area.top;
  beneath.pixels.resize(static_cast<std::size_t>(beneath.width) * beneath.height);
  for (int y = 0; y < beneath.height; ++y) {
    const auto* row = pixels + static_cast<std::ptrdiff_t>(beneath.y + y) * stride + beneath.x * 4;
    std::memcpy(beneath.pixels.data() + static_cast<std::ptrdiff_t>(y) * beneath.width, row,
                static_cast<std::size_t>(beneath.width) * 4);
  }
}

void putBack(std::uint8_t* pixels, int stride, Beneath& beneath) {
  for (int y = 0; y < beneath.height; ++y) {
    auto* row = pixels + static_cast<std::ptrdiff_t>(beneath.y + y) * stride + beneath.x * 4;
    std::memcpy(row, beneath.pixels.data() + static_cast<std::ptrdiff_t>(y) * beneath.width,
                static_cast<std::size_t>(beneath.width) * 4);
  }
  beneath.width = beneath.height = 0;  // the words' storage stays for the next pointer
}

}  // namespace vistrelo
