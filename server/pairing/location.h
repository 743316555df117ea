#pragma once
// Where a phone says it is, as the computer's user sees it in the pairing prompt.

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_text.h"

namespace vistrelo {

/// Latitude and longitude from a two-number array within ±90 and ±180; none otherwise.
[[nodiscard]] std::optional<std::pair<double, double>> parseLoc(const nlohmann::json& value);

/// "%.3f %.3f" of the location whatever the locale, or "- -" without one.
[[nodiscard]] std::string locationText(const std::optional<std::pair<double, double>>& location);

}  // namespace vistrelo
