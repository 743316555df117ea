#pragma once
// Whose hand moved the pointer: the screen cast shows where the pointer is, whoever moved it, and
// a position that none of our recent moves asked for is the work of someone at the computer.

#include <array>
#include <cstddef>
#include <optional>

#include "server/input/events.h"

namespace vistrelo {

class PointerOrigin {
 public:
  /// One of our moves put the pointer at, in the stream's pixels.
  void sent(Point at);
  /// The stream shows the pointer at seen: whether it moved there by a hand other than ours.
  /// The first position shown and a position shown again are nobody's move.
  [[nodiscard]] bool movedLocally(Point seen);

 private:
  // Pictures come behind the moves, up to 30 a second: a position shown may be any of the
  // last few sent.
  std::array<Point, 16> sent_{};
  std::size_t sentCount_ = 0;
  std::optional<Point> seen_;
};

}  // namespace vistrelo
