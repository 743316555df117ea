#include "server/backend/gnome/changed_rows.h"

#include <algorithm>
#include <cstring>

namespace vistrelo {
namespace {

// A row that differs is compared again in pieces of this many bytes, and only the pieces that
// differ are written: a 250-pixel window changes a sixth of a 1600-pixel row, and writing the
// rest of the row again cost 0.1-0.2 ms of a frame's 0.65-0.9 ms of comparing and copying.
// Smaller pieces cost more calls than the bytes they save.
constexpr std::size_t piece = 256;

// Copies the pieces of a row that differ from the row kept; whether there were any.
bool copyDifferingPieces(const std::uint8_t* from, std::uint8_t* into, std::size_t length) {
  if (std::memcmp(from, into, length) == 0) return false;
  for (std::size_t at = 0; at < length; at += piece) {
    auto size = std::min(piece, length - at);
    if (std::memcmp(from + at, into + at, size) != 0) std::memcpy(into + at, from + at, size);
  }
  return true;
}

}  // namespace

void copyChangedRows(const std::uint8_t* from, int stride, int width, int height, std::vector<std::uint8_t>& into,
                     std::vector<Rows>& changed) {
  changed.clear();
  const auto row = static_cast<std::size_t>(width) * 4;
  const bool resized = into.size() != row * static_cast<std::size_t>(height);
  into.resize(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* source = from + static_cast<std::size_t>(y) * stride;
    auto* target = into.data() + static_cast<std::size_t>(y) * row;
    if (resized) {
      std::memcpy(target, source, row);
    } else if (!copyDifferingPieces(source, target, row)) {
      continue;
    }
    if (!changed.empty() && changed.back().bottom == y) {
      changed.back().bottom = y + 1;
    } else {
      changed.push_back({y, y + 1});
    }
  }
}

}  // namespace vistrelo
