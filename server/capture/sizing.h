#pragma once
// How big the stream is: the display chosen, its size in points and the output size in pixels.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vistrelo {

/// A rectangle of the X screen, in pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

/// Rows of a picture from the top one down to the bottom one, which is left out.
struct Rows {
  int top = 0;
  int bottom = 0;
  friend bool operator==(const Rows&, const Rows&) = default;
};

/// One display as the capture back end lists it.
struct Display {
  std::uint32_t id = 0;
  Rect pixels;     // where it lies on the screen
  int width = 0;   // in points: pixels divided by the desktop scale
  int height = 0;
};

/// The width and height of the stream's pictures, in pixels.
struct OutputSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const OutputSize&, const OutputSize&) = default;
};

/// The longer side at most 1600 pixels, never enlarged, never under 2 x 2.
[[nodiscard]] OutputSize outputSize(int width, int height);

/// The display with the main display's id, else the first; none when the list is empty.
[[nodiscard]] std::optional<Display> chooseDisplay(const std::vector<Display>& displays, std::uint32_t mainId);

/// The Xft.dpi value of an X resource database text, when it holds a positive one.
[[nodiscard]] std::optional<double> xftDpi(std::string_view resources);

/// Points per pixel turned round: Xft.dpi / 96, or 1 when unset.
[[nodiscard]] double desktopScale(std::optional<double> dpi);

/// A display's size in points from its size in pixels and the desktop scale.
[[nodiscard]] Display inPoints(std::uint32_t id, Rect pixels, double scale);

}  // namespace vistrelo
