#include "app/host/status_line.h"

#include <charconv>
#include <vector>

namespace vistrelo {
namespace {

// The line's pieces between spaces, empty pieces left out; the last of at most `limit` pieces
// is the rest of the line.
std::vector<std::string_view> pieces(std::string_view line, std::size_t limit) {
  std::vector<std::string_view> found;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    if (found.size() + 1 == limit) {
      found.push_back(line);
      break;
    }
    const auto end = line.find(' ');
    found.push_back(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  return found;
}

// The whole text as a locale-free decimal number; "-", "" and " 1" are none.
std::optional<double> decimal(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

StatusLine pairFrom(std::string_view line) {
  const auto parts = pieces(line, std::string_view::npos);
  if (parts.size() != 4) return {};
  StatusLine parsed{.kind = StatusLine::Kind::PairFrom, .ip = std::string(parts[1])};
  const auto lat = decimal(parts[2]), lon = decimal(parts[3]);
  if (lat && lon) parsed.location = Coordinate{*lat, *lon};
  return parsed;
}

StatusLine pair(std::string_view line) {
  const auto parts = pieces(line, 3);
  if (parts.size() != 3) return {};
  return {.kind = StatusLine::Kind::Pair, .pin = std::string(parts[1]), .name = std::string(parts[2])};
}

}  // namespace

StatusLine parseStatusLine(std::string_view line) {
  using Kind = StatusLine::Kind;
  if (line.starts_with("https://")) return {.kind = Kind::Address, .address = std::string(line.substr(8))};
  if (line.starts_with("PAIR-FROM ")) return pairFrom(line);
  if (line.starts_with("PAIR ")) return pair(line);
  if (line == "PAIR-OPEN") return {.kind = Kind::PairOpen};
  if (line == "PAIR-CLOSED") return {.kind = Kind::PairClosed};
  if (line.starts_with("CURTAIN ")) return {.kind = Kind::Curtain, .curtainOn = line.back() == '1'};
  if (line == "PAIR-END") return {.kind = Kind::PairEnd};
  if (line.starts_with("NOTE: Screen Recording")) return {.kind = Kind::ScreenMissing};
  if (line.starts_with("NOTE: Accessibility")) return {.kind = Kind::InputMissing};
  if (line.starts_with("Error:")) return {.kind = Kind::Error, .text = std::string(line)};
  return {};
}

bool keptOutOfLog(std::string_view line) {
  return line.starts_with("PAIR ") || line.starts_with("PAIR-FROM ");
}

}  // namespace vistrelo
