#include "server/capture/sizing.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vistrelo {
namespace {

constexpr double longestSide = 1600;
constexpr int smallestSide = 2;

std::string_view trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

OutputSize outputSize(int width, int height) {
  double longer = std::max({width, height, 1});
  double scale = std::min(longestSide / longer, 1.0);
  auto side = [scale](int points) { return std::max(static_cast<int>(scale * points), smallestSide); };
  return {side(width), side(height)};
}

std::optional<Display> chooseDisplay(const std::vector<Display>& displays, std::uint32_t mainId) {
  if (displays.empty()) return std::nullopt;
  auto main = std::find_if(displays.begin(), displays.end(), [mainId](const Display& d) { return d.id == mainId; });
  return main != displays.end() ? *main : displays.front();
}

std::optional<double> xftDpi(std::string_view resources) {
  constexpr std::string_view key = "Xft.dpi:";
  while (!resources.empty()) {
    auto end = resources.find('\n');
    auto line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    if (!line.starts_with(key)) continue;
    auto value = trim(line.substr(key.size()));
    double dpi = 0;
    auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    if (error == std::errc{} && rest == value.data() + value.size() && std::isfinite(dpi) && dpi > 0) return dpi;
  }
  return std::nullopt;
}

double desktopScale(std::optional<double> dpi) { return dpi ? *dpi / 96 : 1; }

Display inPoints(std::uint32_t id, Rect pixels, double scale) {
  auto points = [scale](int side) { return std::max(static_cast<int>(std::lround(side / scale)), 1); };
  return {.id = id, .pixels = pixels, .width = points(pixels.width), .height = points(pixels.height)};
}

}  // namespace vistrelo
