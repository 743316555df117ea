#pragma once
// Pixel scroll distances as wheel clicks, for systems whose scrolling is in clicks.

namespace vistrelo {

/// One scroll axis; what is too small for a click carries over to the next scroll.
struct Wheel {
  /// Pixels one wheel click stands for: about one line of text.
  static constexpr int pixelsPerClick = 20;
  int carry = 0;
  /// Whole clicks (negative: the other way) for these pixels plus the carry.
  [[nodiscard]] int clicks(int pixels);
};

}  // namespace vistrelo
