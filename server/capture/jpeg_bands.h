#pragma once
// A JPEG with a restart marker after every row of 4:2:0 blocks, taken apart into its bands and
// put together again. With the standard Huffman tables the entropy-coded bytes between two
// markers depend only on those 16 rows of the picture, so a band that did not change keeps its
// bytes, and a picture spliced from kept and new bands is the very file a whole encode makes.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/capture/sizing.h"

namespace vistrelo {

/// The rows of a JPEG's restart interval: one row of 4:2:0 blocks.
inline constexpr int bandRows = 16;

/// A baseline JPEG in pieces: everything up to the scan's data, then each band's entropy-coded
/// bytes without the marker that follows them.
struct JpegBands {
  std::string header;
  std::vector<std::string> bands;
};

/// Takes a JPEG of one scan apart at its restart markers; none when it is not one.
[[nodiscard]] std::optional<JpegBands> splitBands(std::string_view jpeg);

/// The JPEG file again: the header, the bands with restart markers numbered 0 to 7 in turn
/// between them, and the end marker. The text's buffer is reused.
void spliceBands(const JpegBands& pieces, std::string& jpeg);

/// The rows of a picture scaled from `from` rows to `to` that changed rows of the source reach,
/// with the bilinear filter's reach of a row either side; the same rows when nothing is scaled.
[[nodiscard]] Rows scaledRows(Rows changed, int from, int to);

/// Which bands of a picture of that height the changed rows touch: a flag for each band.
[[nodiscard]] std::vector<bool> touchedBands(std::span<const Rows> changed, int height);

}  // namespace vistrelo
