#pragma once
// Where a phone says it is, as the computer's user sees it in the pairing prompt.

#include <optional>

#include <nlohmann/json.hpp>

#include "base/status_line.h"

namespace vistrelo {

/// Latitude and longitude from a two-number array within ±90 and ±180; none otherwise.
[[nodiscard]] std::optional<Coordinate> parseLoc(const nlohmann::json& value);

}  // namespace vistrelo
