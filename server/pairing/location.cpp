#include "server/pairing/location.h"

#include <cmath>

#include "base/json_text.h"

namespace vistrelo {

std::optional<Coordinate> parseLoc(const nlohmann::json& value) {
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  auto latitude = num(value[0]);
  auto longitude = num(value[1]);
  if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) {
    return std::nullopt;
  }
  return Coordinate{*latitude, *longitude};
}

}  // namespace vistrelo
