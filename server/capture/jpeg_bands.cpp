#include "server/capture/jpeg_bands.h"

#include <algorithm>
#include <cmath>

namespace vistrelo {
namespace {

constexpr unsigned char markerStart = 0xff;
constexpr unsigned char startOfScan = 0xda;
constexpr unsigned char startOfBaselineFrame = 0xc0;
constexpr unsigned char endOfImage = 0xd9;
constexpr unsigned char firstRestart = 0xd0;
constexpr int restartNumbers = 8;
constexpr int filterReach = 1;  // rows a bilinear filter reads beyond the one it is at

bool isRestart(unsigned char code) { return code >= firstRestart && code < firstRestart + restartNumbers; }

// Where the segment with that marker starts, walking the header's segments, whose lengths follow
// their markers.
std::optional<std::size_t> segment(std::string_view jpeg, unsigned char wanted) {
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[at]) != markerStart) return std::nullopt;
    auto code = static_cast<unsigned char>(jpeg[at + 1]);
    std::size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    if (code == wanted) return at + 2 + length <= jpeg.size() ? std::optional(at) : std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

// Where the scan's data starts: after the start-of-scan segment.
std::optional<std::size_t> scanStart(std::string_view jpeg) {
  auto at = segment(jpeg, startOfScan);
  if (!at) return std::nullopt;
  return *at + 2 + (static_cast<unsigned char>(jpeg[*at + 2]) << 8 | static_cast<unsigned char>(jpeg[*at + 3]));
}

}  // namespace

std::optional<JpegBands> splitBands(std::string_view jpeg) {
  auto start = scanStart(jpeg);
  if (!start) return std::nullopt;
  JpegBands pieces{.header = std::string(jpeg.substr(0, *start)), .bands = {}};
  // In entropy-coded data a 0xff byte is followed by a stuffed 0, so any other byte after one
  // begins a marker.
  std::size_t bandStart = *start;
  for (std::size_t at = *start; at + 1 < jpeg.size(); ++at) {
    if (static_cast<unsigned char>(jpeg[at]) != markerStart) continue;
    auto code = static_cast<unsigned char>(jpeg[at + 1]);
    if (code == 0) {
      ++at;
      continue;
    }
    if (!isRestart(code) && code != endOfImage) return std::nullopt;
    if (isRestart(code) && code != firstRestart + pieces.bands.size() % restartNumbers) return std::nullopt;
    pieces.bands.emplace_back(jpeg.substr(bandStart, at - bandStart));
    if (code == endOfImage) return at + 2 == jpeg.size() ? std::optional(std::move(pieces)) : std::nullopt;
    bandStart = at + 2;
    ++at;
  }
  return std::nullopt;
}

void spliceBands(const JpegBands& pieces, std::string& jpeg) {
  jpeg.assign(pieces.header);
  for (std::size_t band = 0; band < pieces.bands.size(); ++band) {
    jpeg += pieces.bands[band];
    bool last = band + 1 == pieces.bands.size();
    jpeg += static_cast<char>(markerStart);
    jpeg += static_cast<char>(last ? endOfImage : firstRestart + band % restartNumbers);
  }
}

Rows scaledRows(Rows changed, int from, int to) {
  if (from <= 0) return {};
  if (from == to) return changed;
  double scale = static_cast<double>(to) / from;
  int top = static_cast<int>(std::floor(changed.top * scale)) - filterReach;
  int bottom = static_cast<int>(std::ceil(changed.bottom * scale)) + filterReach;
  return {std::clamp(top, 0, to), std::clamp(bottom, 0, to)};
}

std::vector<bool> touchedBands(std::span<const Rows> changed, int height) {
  std::vector<bool> touched(static_cast<std::size_t>((height + bandRows - 1) / bandRows), false);
  for (auto rows : changed) {
    int top = std::clamp(rows.top, 0, height), bottom = std::clamp(rows.bottom, 0, height);
    if (top >= bottom) continue;
    for (int band = top / bandRows; band * bandRows < bottom; ++band) touched[static_cast<std::size_t>(band)] = true;
  }
  return touched;
}

std::vector<BandRun> shareBands(const std::vector<bool>& touched, int parts, int fewest) {
  auto count = static_cast<int>(std::count(touched.begin(), touched.end(), true));
  parts = std::clamp(count / std::max(fewest, 1), 1, std::max(parts, 1));
  std::vector<BandRun> runs;
  int given = 0;  // bands given to parts so far
  for (int first = 0; first < static_cast<int>(touched.size());) {
    if (!touched[static_cast<std::size_t>(first)]) {
      ++first;
      continue;
    }
    int end = first;
    while (end < static_cast<int>(touched.size()) && touched[static_cast<std::size_t>(end)]) ++end;
    // The bands of part p are those from p * count / parts on, counted among the touched ones.
    while (first < end) {
      int part = given * parts / count;
      int partEnd = ((part + 1) * count + parts - 1) / parts;
      int take = std::min(end - first, partEnd - given);
      runs.push_back({first, first + take, part});
      first += take;
      given += take;
    }
  }
  return runs;
}

// The frame segment: its marker, a length of two bytes, the sample precision, then the height.
bool setPictureHeight(std::string& header, int height) {
  auto at = segment(header, startOfBaselineFrame);
  if (!at || *at + 7 > header.size()) return false;
  header[*at + 5] = static_cast<char>(height >> 8 & 0xff);
  header[*at + 6] = static_cast<char>(height & 0xff);
  return true;
}

}  // namespace vistrelo
