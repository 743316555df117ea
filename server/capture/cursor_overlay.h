#pragma once
// The pointer drawn into a frame, as the screen shows it.

#include <cstdint>
#include <span>
#include <vector>

namespace vistrelo {

/// A pointer image: premultiplied ARGB words, placed with its top-left corner at x, y.
struct CursorPicture {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::span<const std::uint32_t> argb;
};

/// The pointer as it shows in a frame scaled by these factors (at most 1), its pixels kept in
/// storage.
[[nodiscard]] CursorPicture scaledCursor(const CursorPicture& cursor, double factorX, double factorY,
                                         std::vector<std::uint32_t>& storage);

/// Blends the pointer over BGRA rows; the parts outside the frame are left out.
void drawCursor(std::uint8_t* pixels, int stride, int width, int height, const CursorPicture& cursor);

/// The pixels of a frame that a pointer drawn there covers, as they were before it was drawn.
struct Beneath {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

/// Keeps the frame's pixels where the pointer is about to be drawn, cut to the frame.
void keepBeneath(const std::uint8_t* pixels, int stride, int width, int height, const CursorPicture& cursor,
                 Beneath& beneath);

/// Puts the kept pixels back where they were, so that the frame shows no pointer, and forgets them.
void putBack(std::uint8_t* pixels, int stride, Beneath& beneath);

}  // namespace vistrelo
