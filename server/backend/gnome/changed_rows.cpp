#include "server/backend/gnome/changed_rows.h"

#include <cstring>

namespace vistrelo {

void copyChangedRows(const std::uint8_t* from, int stride, int width, int height, std::vector<std::uint8_t>& into,
                     std::vector<Rows>& changed) {
  changed.clear();
  const auto row = static_cast<std::size_t>(width) * 4;
  const bool resized = into.size() != row * static_cast<std::size_t>(height);
  into.resize(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* source = from + static_cast<std::size_t>(y) * stride;
    auto* target = into.data() + static_cast<std::size_t>(y) * row;
    if (!resized && std::memcmp(source, target, row) == 0) continue;
    std::memcpy(target, source, row);
    if (!changed.empty() && changed.back().bottom == y) {
      changed.back().bottom = y + 1;
    } else {
      changed.push_back({y, y + 1});
    }
  }
}

}  // namespace vistrelo
