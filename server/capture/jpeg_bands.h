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

/// Bands `first` to `end` (not included), encoded as one piece by part `part`.
struct BandRun {
  int first = 0;
  int end = 0;
  int part = 0;

  friend bool operator==(const BandRun&, const BandRun&) = default;
};

/// The touched bands as runs of neighbours, in order, shared among at most `parts` parts of
/// about the same number of bands, each given at least `fewest` where there are enough. A run
/// split between two parts costs one more compressor set-up.
[[nodiscard]] std::vector<BandRun> shareBands(const std::vector<bool>& touched, int parts, int fewest);

/// Writes the picture's height into a JPEG header's frame segment: a piece of a picture encoded
/// alone has the header of the whole but for that. False when the header has no such segment.
[[nodiscard]] bool setPictureHeight(std::string& header, int height);

}  // namespace vistrelo
