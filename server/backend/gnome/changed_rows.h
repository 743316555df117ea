#pragma once
// The compositor's screen cast sends whole frames with no damage, so the rows that changed are
// found by comparing each frame with the one before as it is copied: the encoder then redoes
// only the bands those rows touch, as it does for the X11 damage.

#include <cstdint>
#include <vector>

#include "server/capture/sizing.h"

namespace vistrelo {

/// Copies the rows of the frame at `from` (width pixels of 4 bytes, rows stride bytes apart)
/// that differ from the same rows of `into` (width * 4 bytes a row, height rows), and lists them
/// in `changed` as runs, top to bottom. A picture of another size is copied whole and listed as
/// one run.
void copyChangedRows(const std::uint8_t* from, int stride, int width, int height, std::vector<std::uint8_t>& into,
                     std::vector<Rows>& changed);

}  // namespace vistrelo
